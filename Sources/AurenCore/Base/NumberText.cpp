/*
 * Turns doubles and durations into text through std::to_chars, which ignores the locale. One path
 * takes the shortest round-trip digits and places the decimal point itself; the other asks for a
 * set number of decimals, and durations that are not whole seconds go through it. NaN, infinities
 * and, for the shortest form, zero are settled before any digits are made.
 */
#include "AurenCore/Base/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace auren::NumberText {

std::string describe(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero has no leading digit to place, and its magnitude would fall into the exponent branch
    // below, so it is written here with its sign kept.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: "d.ddde±XX".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = sci.front() == '-';
    const std::string_view unsignedSci = negative ? sci.substr(1) : sci;
    const auto ePos = unsignedSci.find('e');
    const std::string_view mantissa = unsignedSci.substr(0, ePos);
    // The view is not null-terminated, so atoi gets a copy; it accepts the sign, so "+03" gives 3
    // and "-05" gives -5.
    const int exponent = std::atoi(std::string(unsignedSci.substr(ePos + 1)).c_str());

    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) {  // below 0.0001 or from 2^53 on
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int e = std::abs(exponent);
        // Pads the exponent to two digits: 1e-05, but 1e+100 keeps its three.
        if (e < 10) out += '0';
        out += std::to_string(e);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        // 0.00012 arrives as digits "12" with exponent -4: three zeros after the point, then the
        // digits.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // 1234.5 has digits "12345" and exponent 3, so four digits precede the point; 1200 has only
    // "12" and is filled with two zeros to "1200.0".
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, integerDigits);
        out += '.';
        out += digits.substr(integerDigits);
    }
    return out;
}

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Enough room for the largest double written in full (309 digits) plus the decimals.
    char buffer[400];
    // The cap of 60 decimals keeps the longest result, with sign and point, within the buffer.
    const int precision = decimals < 0 ? 0 : (decimals > 60 ? 60 : decimals);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

std::string seconds(std::chrono::nanoseconds duration) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    if (duration.count() % perSecond == 0) return std::to_string(duration.count() / perSecond);
    // Quotient and remainder share the duration's sign, so -2.5 s adds up as -2 and -0.5.
    const double exact = static_cast<double>(duration.count() / perSecond) +
                         static_cast<double>(duration.count() % perSecond) / static_cast<double>(perSecond);
    return fixed(exact, 1);
}

}  // namespace auren::NumberText
