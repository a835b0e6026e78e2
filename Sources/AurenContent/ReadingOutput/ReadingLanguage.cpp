/*
 * Guesses the language of a text with CLD2 and gives its code in the BCP-47 spelling, or none when
 * the guess is too weak.
 */
#include "AurenContent/ReadingOutput/ReadingLanguage.hpp"

#include <cstring>
#include <utility>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/TextLanguage/TextLanguageDetection.hpp"

namespace auren {

namespace {

// CLD2's older codes where BCP-47 has another.
std::string readingLanguageTag(const char* code) {
    static constexpr std::pair<const char*, const char*> renamed[] = {
        {"iw", "he"}, {"ji", "yi"}, {"in", "id"}, {"jw", "jv"}, {"mo", "ro"}};
    // "iw" comes back as "he"; a code outside the table, such as "de", is returned unchanged.
    for (const auto& [old, tag] : renamed)
        if (std::strcmp(code, old) == 0) return tag;
    return code;
}

}  // namespace

namespace ReadingLanguage {

std::optional<std::string> detect(std::string_view text) {
    // Ill-formed bytes are replaced before the cut, so that the grapheme count and the detection
    // both work on valid UTF-8.
    std::string input = Graphemes::prefix(UTF8::isValid(text) ? std::string(text) : UTF8::replacingIllFormed(text), 5000);
    if (input.empty()) return std::nullopt;
    const TextLanguageDetection::Detection detection =
        TextLanguageDetection::detect(input, TextLanguageDetection::Effort::usual);
    const TextLanguageDetection::Share& best = detection.top[0];
    // The bounds are inclusive: a reliable result with 50 percent passes, one with 49 does not.
    if (!detection.reliable || best.percent < 50 || !TextLanguageDetection::isLanguage(best.code)) return std::nullopt;
    return readingLanguageTag(best.code.c_str());
}

}  // namespace ReadingLanguage

}  // namespace auren
