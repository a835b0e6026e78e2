/*
 * Turns seconds into time text in two steps: wholeSeconds makes a bounded integer that is never
 * negative, and integer division then splits it into hours, minutes and seconds. The public
 * formatters all take the first step, so the layout helpers need no checks of their own.
 */
#include "AurenSpeakers/Export/TimeFormat.hpp"

#include <cmath>

namespace auren::TimeFormat {

namespace {

double roundedTimeValue(double value, Rounding rule) {
    switch (rule) {
        case Rounding::toNearestOrAwayFromZero: return std::round(value);
        // std::round sends halves away from zero, so an odd result of a half is moved one back:
        // 2.5 rounds to 3 and becomes 2, while 3.5 rounds to 4 and stays.
        case Rounding::toNearestOrEven: {
            const double nearest = std::round(value);
            const bool half = std::fabs(value - std::trunc(value)) == 0.5;
            return half && std::fmod(nearest, 2) != 0 ? nearest - std::copysign(1.0, value) : nearest;
        }
        case Rounding::up: return std::ceil(value);
        case Rounding::down: return std::floor(value);
        case Rounding::towardZero: return std::trunc(value);
        case Rounding::awayFromZero: return value < 0 ? std::floor(value) : std::ceil(value);
    }
    return std::round(value);
}

std::string twoDigitTime(std::int64_t value) {
    return value > 9 ? std::to_string(value) : "0" + std::to_string(value);
}

std::string minutesAndSecondsLayout(std::int64_t seconds) {
    std::string text = twoDigitTime(seconds / 60 % 60) + ":" + twoDigitTime(seconds % 60);
    // Hours are put in front without padding and only from 3600 on: 3599 gives "59:59", 3600 gives
    // "1:00:00".
    if (seconds >= 3600) text = std::to_string(seconds / 3600) + ":" + text;
    return text;
}

}  // namespace

std::int64_t wholeSeconds(double seconds, Rounding rule) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return 0;
    const double rounded = roundedTimeValue(seconds, rule);
    if (rounded >= static_cast<double>(maximumSeconds)) return maximumSeconds;
    return static_cast<std::int64_t>(rounded);
}

std::string duration(double seconds) {
    return minutesAndSecondsLayout(wholeSeconds(seconds, Rounding::toNearestOrAwayFromZero));
}

std::string compact(double seconds) { return minutesAndSecondsLayout(wholeSeconds(seconds, Rounding::down)); }

std::string clock(double seconds) {
    const std::int64_t whole = wholeSeconds(seconds, Rounding::down);
    return twoDigitTime(whole / 3600) + ":" + twoDigitTime(whole / 60 % 60) + ":" + twoDigitTime(whole % 60);
}

}  // namespace auren::TimeFormat
