#pragma once

#include "AurenCore/Base/Log.hpp"

namespace auren {

// The logger of the power code (category "power").
const Log& powerLog();

}  // namespace auren
