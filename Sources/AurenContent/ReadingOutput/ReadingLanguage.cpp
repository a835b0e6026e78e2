#include "AurenContent/ReadingOutput/ReadingLanguage.hpp"

// CLD2's headers use FILE without including its header.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <cstring>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

// CLD2's older codes where BCP-47 has another.
std::string readingLanguageTag(const char* code) {
    static constexpr std::pair<const char*, const char*> renamed[] = {
        {"iw", "he"}, {"ji", "yi"}, {"in", "id"}, {"jw", "jv"}, {"mo", "ro"}};
    for (const auto& [old, tag] : renamed)
        if (std::strcmp(code, old) == 0) return tag;
    return code;
}

}  // namespace

namespace ReadingLanguage {

std::optional<std::string> detect(std::string_view text) {
    std::string input = Graphemes::prefix(UTF8::isValid(text) ? std::string(text) : UTF8::replacingIllFormed(text), 5000);
    if (input.empty()) return std::nullopt;
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language language3[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percent3[3] = {0, 0, 0};
    double normalizedScore3[3] = {0, 0, 0};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    CLD2::ExtDetectLanguageSummaryCheckUTF8(input.data(), static_cast<int>(input.size()), true, &hints, 0, language3,
                                            percent3, normalizedScore3, nullptr, &textBytes, &isReliable,
                                            &validPrefixBytes);
    if (!isReliable || percent3[0] < 50) return std::nullopt;
    const CLD2::Language best = language3[0];
    if (best == CLD2::UNKNOWN_LANGUAGE || best == CLD2::TG_UNKNOWN_LANGUAGE) return std::nullopt;
    const char* code = CLD2::LanguageCode(best);
    if (code == nullptr || *code == '\0' || std::strcmp(code, "un") == 0) return std::nullopt;
    return readingLanguageTag(code);
}

}  // namespace ReadingLanguage

}  // namespace auren
