#pragma once

#include <string>

namespace auren {

// The platform's text for an error number ("Input/output error"), the
// `<reason>` of the storage layer's messages.
std::string systemReason(int errorNumber);

}  // namespace auren
