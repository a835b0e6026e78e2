/*
 * Builds the clock and size texts from whole-number digits and one-decimal numbers, bringing
 * out-of-range input into range first.
 */
#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"

#include <charconv>
#include <cmath>

#include "AurenCore/Base/NumberText.hpp"

namespace auren::MeetingFormat {

namespace {

// Pads on the left and never cuts: 5 at width 2 gives "05", 123 stays "123".
std::string meetingFormatDigits(std::int64_t value, int width) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string digits(buffer, end);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

}  // namespace

std::string clock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Has to come before the cast, because converting a double beyond the std::int64_t range is
    // undefined.
    if (seconds > 1e9) seconds = 1e9;
    const auto whole = static_cast<std::int64_t>(seconds);
    // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: "1:02:05".
    return meetingFormatDigits(whole / 3600, 1) + ":" + meetingFormatDigits(whole / 60 % 60, 2) + ":" +
           meetingFormatDigits(whole % 60, 2);
}

std::string gigabytes(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    return NumberText::fixed(static_cast<double>(bytes) / 1e9, 1) + " GB";
}

std::string size(std::int64_t bytes) {
    if (bytes > 999'999'999) return gigabytes(bytes);
    if (bytes < 0) bytes = 0;
    return meetingFormatDigits(bytes / 1'000'000, 1) + " MB";
}

}  // namespace auren::MeetingFormat
