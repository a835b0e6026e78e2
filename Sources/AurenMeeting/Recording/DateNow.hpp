#pragma once

#include <chrono>

#include "AurenCore/Base/Date.hpp"

namespace auren {

// The wall-clock time now, as stored in records.
inline Date dateNow() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

}  // namespace auren
