#include "AurenMeeting/Finishing/PostProcessing/Languages/CLD2LanguageRecognizer.hpp"

// CLD2's headers use FILE without including its header.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>
#include <optional>
#include <utility>

#include "AurenCore/Text/UTF8.hpp"

namespace auren::CLD2LanguageRecognizer {

namespace {

// CLD2 takes the length as an int: a longer text is cut at the last
// character boundary that fits.
std::string_view cld2Prefix(std::string_view text) {
    constexpr std::size_t limit = static_cast<std::size_t>(INT_MAX);
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::optional<CLD2::Language> cld2LanguageNamed(const std::string& name) {
    const CLD2::Language language = CLD2::GetLanguageFromName(name.c_str());
    if (language == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
    return language;
}

}  // namespace

LanguageHypotheses hypotheses(std::string_view text, const std::vector<std::string>& constraints,
                              std::size_t maximum) {
    // Each CLD2 language stands for the first constraint that names it.
    std::vector<std::pair<CLD2::Language, const std::string*>> wanted;
    for (const auto& constraint : constraints) {
        const auto language = cld2LanguageNamed(constraint);
        if (!language) continue;
        bool known = false;
        for (const auto& entry : wanted) known = known || entry.first == *language;
        if (!known) wanted.emplace_back(*language, &constraint);
    }
    LanguageHypotheses result;
    if (wanted.empty() || maximum == 0 || text.empty()) return result;

    std::string repaired;
    if (!UTF8::isValid(text)) repaired = UTF8::replacingIllFormed(text);
    const std::string_view input = cld2Prefix(repaired.empty() ? text : std::string_view(repaired));
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language language3[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percent3[3] = {0, 0, 0};
    double normalizedScore3[3] = {0, 0, 0};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    CLD2::ExtDetectLanguageSummaryCheckUTF8(input.data(), static_cast<int>(input.size()), true, &hints,
                                            CLD2::kCLDFlagBestEffort, language3, percent3, normalizedScore3,
                                            nullptr, &textBytes, &isReliable, &validPrefixBytes);

    for (int i = 0; i < 3 && result.size() < maximum; ++i) {
        if (percent3[i] <= 0) continue;
        for (const auto& [language, name] : wanted) {
            if (language != language3[i] || result.contains(*name)) continue;
            result[*name] = percent3[i] / 100.0;
        }
    }
    return result;
}

}  // namespace auren::CLD2LanguageRecognizer
