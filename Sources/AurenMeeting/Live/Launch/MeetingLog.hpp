#pragma once

#include "AurenCore/Base/Log.hpp"

namespace auren {

// The log of starting and watching recorders and tools.
const Log& meetingLog();

}  // namespace auren
