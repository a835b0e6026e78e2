#include "AurenDictation/OnDevice/DominantLanguage.hpp"

// CLD2's headers use FILE without including its header.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>

#include "AurenCore/Text/UTF8.hpp"

namespace auren::DominantLanguage {

std::optional<std::string> of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string repaired;
    if (!UTF8::isValid(text)) repaired = UTF8::replacingIllFormed(text);
    std::string_view input = repaired.empty() ? text : std::string_view(repaired);
    // CLD2 takes the length as an int: a longer text is cut at the last
    // character boundary that fits.
    if (input.size() > static_cast<std::size_t>(INT_MAX)) {
        std::size_t end = static_cast<std::size_t>(INT_MAX);
        while (end > 0 && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80) --end;
        input = input.substr(0, end);
    }
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language language3[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percent3[3] = {0, 0, 0};
    double normalizedScore3[3] = {0, 0, 0};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    const CLD2::Language summary = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        input.data(), static_cast<int>(input.size()), true, &hints, 0, language3, percent3, normalizedScore3,
        nullptr, &textBytes, &isReliable, &validPrefixBytes);
    if (!isReliable || summary == CLD2::UNKNOWN_LANGUAGE || summary == CLD2::TG_UNKNOWN_LANGUAGE) return std::nullopt;
    const char* code = CLD2::LanguageCode(summary);
    if (code == nullptr || *code == '\0') return std::nullopt;
    return std::string(code);
}

}  // namespace auren::DominantLanguage
