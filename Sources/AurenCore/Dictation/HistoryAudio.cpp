/*
 * Reads the keep-audio setting and words the line about the space the audio takes. usageText
 * chooses the sentence and leaves the number to sizeText, which picks a decimal unit from the
 * table and hands the scaled value to formatNumber for the locale's digits. No state is kept
 * between calls.
 */
#include "AurenCore/Dictation/HistoryAudio.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

#include <array>
#include <cfenv>
#include <cmath>

#include <unicode/numberformatter.h>

namespace auren::HistoryAudio {

using nlohmann::json;

namespace {

struct Unit {
    const char* name;
    double bytes;
    int fractionDigits;
};

// The file-size style: whole kilobytes, megabytes to one decimal, larger
// units to two.
constexpr std::array<Unit, 6> units{{{"KB", 1e3, 0},
                                     {"MB", 1e6, 1},
                                     {"GB", 1e9, 2},
                                     {"TB", 1e12, 2},
                                     {"PB", 1e15, 2},
                                     {"EB", 1e18, 2}}};

// Rounds half to even at `digits` decimals, as the shown number is rounded.
double roundedTo(double value, int digits) {
    // nearbyint follows the current floating-point rounding mode, which is half to even by
    // default. This must agree with formatNumber's mode, or sizeText could pick a unit that does
    // not fit the number shown.
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(value * scale) / scale;
}

std::string formatNumber(double value, int fractionDigits, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // maxFraction is only an upper limit, so trailing zeros are not shown: 12.0 gives "12".
    const auto text = icu::number::NumberFormatter::withLocale(locale)
                          .precision(icu::number::Precision::maxFraction(fractionDigits))
                          .roundingMode(UNUM_ROUND_HALFEVEN)
                          .formatDouble(value, status)
                          .toString(status);
    std::string result;
    // If ICU fails, the number is still shown, as a whole number without locale digits.
    if (U_FAILURE(status)) return std::to_string(static_cast<long long>(std::llround(value)));
    return text.toUTF8String(result);
}

}  // namespace

bool keeps(const std::optional<json>& value) {
    if (value && value->is_boolean()) return value->get<bool>();
    return true;
}

std::string sizeText(std::int64_t bytes, const icu::Locale& locale) {
    if (bytes <= 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";

    // 1,234,567 bytes stop at MB and read 1.2 in an English locale.
    const double size = static_cast<double>(bytes);
    std::size_t index = 0;
    while (index + 1 < units.size() && size >= units[index + 1].bytes) ++index;
    // 999,999 bytes would read "1,000 KB": show the next unit instead.
    if (index + 1 < units.size() &&
        roundedTo(size / units[index].bytes, units[index].fractionDigits) >= 1000) {
        // For 999,999 bytes, 999.999 KB rounds to 1000, so MB is used and 0.999999 rounds to 1.
        ++index;
    }
    const Unit& unit = units[index];
    return formatNumber(size / unit.bytes, unit.fractionDigits, locale) + " " + unit.name;
}

std::string usageText(std::optional<std::int64_t> bytes, bool keeps, const icu::Locale& locale) {
    if (!bytes) return "Checking the space the audio takes\u2026";
    // Only an exact 0 means no audio; an absent size was handled above as still being measured.
    if (*bytes == 0) return keeps ? "No dictation audio is kept yet." : "No dictation audio is kept.";
    return "Dictation audio uses " + sizeText(*bytes, locale) + " on this computer." +
           (keeps ? " Each file is deleted with its dictation." : " New dictations keep no audio.");
}

}  // namespace auren::HistoryAudio
