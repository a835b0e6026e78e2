#pragma once

#include <cstdint>
#include <optional>

namespace auren {

// How urgent a background job is; the lower value is the more urgent, and
// priorities compare by value.
enum class BackgroundJobPriority : std::int32_t {
    askedFor = 0,   // work the user asked for (a final transcript at once, a requested summary)
    catchUp = 1,    // catching up on older meetings
    automatic = 2,  // work the schedule found by itself
};

// The priority of a raw value; none outside 0 to 2.
constexpr std::optional<BackgroundJobPriority> backgroundJobPriority(std::int64_t rawValue) noexcept {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<BackgroundJobPriority>(rawValue);
}

}  // namespace auren
