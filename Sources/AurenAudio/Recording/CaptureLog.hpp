#pragma once

#include "AurenCore/Base/Log.hpp"

namespace auren {

// The log of the audio capture and the chunk writing behind it.
const Log& captureLog();

}  // namespace auren
