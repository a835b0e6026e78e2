/*
 * Converts speech rates between typed text, floats and speed factors, keeping no state. parse
 * reads the text and leaves the range check to validate, and both build their messages from
 * requirement and so from floatText. speedFactor does not call validate: it takes any float and
 * limits the result itself.
 */
#include "AurenSynthesis/Speech/SpeechRate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpeechRate {

std::string floatText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero must leave here: further down it would count as a tiny magnitude and come out as
    // "0e+00".
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: "d.ddde±XX".
    char buffer[32];
    // A float needs at most nine digits, so sign, point and exponent fit the buffer easily and the
    // error code is not looked at.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const bool negative = scientific.front() == '-';
    if (negative) scientific.remove_prefix(1);
    const std::size_t exponentAt = scientific.find('e');
    const int exponent = std::atoi(std::string(scientific.substr(exponentAt + 1)).c_str());
    std::string digits;
    // Dropping the point leaves bare digits to place again: 12.5 is "1.25e+01", so digits "125"
    // and exponent 1.
    for (const char c : scientific.substr(0, exponentAt)) {
        if (c != '.') digits.push_back(c);
    }

    std::string out = negative ? "-" : "";
    const float magnitude = std::fabs(value);
    if (magnitude < 1e-4F || magnitude >= 16777216.0F) {  // below 0.0001 or from 2^24 on
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        // Pads the exponent to two digits, as in "1e-05"; a float's exponent never needs three.
        if (std::abs(exponent) < 10) out += '0';
        out += std::to_string(std::abs(exponent));
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        // For 0.025 the digits are "25" and the exponent is -2, so one zero goes between "0." and
        // the digits.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        return out + digits;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // A whole number: 100 has the digit "1" and exponent 2, so two zeros are added to fill three
    // places, giving "100.0".
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        return out + ".0";
    }
    return out + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

double speedFactor(std::optional<float> rate) {
    if (!rate || !std::isfinite(*rate)) return 1.0;
    const double r = *rate;
    // The slopes run through the single-precision rates 0.42 and 0.6 of the
    // reading speeds 0.8 and 1.4, so each of those speeds comes back exactly.
    constexpr double slowerSpan = static_cast<double>(0.42f) - 0.5;  // -0.08000001311302185
    constexpr double fasterSpan = static_cast<double>(0.6f) - 0.5;   // 0.10000002384185791
    // Both spans are measured from 0.5, so the slower one is negative and lowers the value. Rate
    // 0.42 gives 1 - 0.2 = 0.8. Rate 0.0 would give about -0.25, which the clamp lifts to 0.5.
    const double value = *rate < 0.5f ? 1.0 + (0.5 - r) / slowerSpan * (1.0 - 0.8)
                                      : 1.0 + (r - 0.5) / fasterSpan * (1.4 - 1.0);
    return std::clamp(value, factorRange.lowerBound, factorRange.upperBound);
}

std::string requirement() {
    static_assert(range().lowerBound <= range().upperBound);
    return "Speech rate must be a number from " + floatText(range().lowerBound) + " to " +
           floatText(range().upperBound);
}

void validate(std::optional<float> rate) {
    if (!rate) return;
    const float value = *rate;
    if (std::isfinite(value) && range().lowerBound <= value && value <= range().upperBound) return;
    throw AurenError::invalidInput(requirement() + "; " + floatText(value) + " is not.");
}

// The whole of `text` as a float in the C locale; none when anything is
// left over. A value too small for a float reads as its nearest float (0 or
// a subnormal), one too large as an infinity.
static std::optional<float> speechRateNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    float value = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    // from_chars skips no spaces and takes no plus sign, so "+0.5" is refused here, as is "0.5x".
    if (read.ptr != end) return std::nullopt;
    // The error does not tell too large from too small, so the text is read again as a double:
    // "1e-50" then becomes 0 and "1e39" an infinity.
    if (read.ec == std::errc::result_out_of_range) {
        double wide = 0;
        const auto again = std::from_chars(text.data(), end, wide);
        if (again.ptr != end) return std::nullopt;
        if (again.ec == std::errc::result_out_of_range) return std::nullopt;
        if (std::fabs(wide) > std::numeric_limits<float>::max()) {
            return wide < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(wide);
    }
    if (read.ec != std::errc{}) return std::nullopt;
    return value;
}

float parse(std::string_view text) {
    const std::string trimmed = Unicode::trimmedSpacesAndTabs(text);
    const auto value = speechRateNumber(trimmed);
    // An infinity is refused here with the text as typed, while a finite "2" goes on to validate
    // and is reported as 2.0.
    if (!value || !std::isfinite(*value)) {
        throw AurenError::invalidInput(requirement() + "; \"" + shownInput(text) + "\" is not.");
    }
    validate(*value);
    return *value;
}

}  // namespace auren::SpeechRate
