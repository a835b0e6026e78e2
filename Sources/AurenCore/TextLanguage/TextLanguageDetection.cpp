/*
 * Runs one CLD2 detection over a text and copies the raw arrays it fills into a Detection. detect
 * first makes the input fit for CLD2, replacing ill-formed UTF-8 and then cutting the length to an
 * int, and turns CLD2's language values into codes only afterwards. The cut must come after the
 * repair, which can change the length.
 */
#include "AurenCore/TextLanguage/TextLanguageDetection.hpp"

// CLD2's headers use FILE without including its header.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>
#include <cstddef>

#include "AurenCore/Text/UTF8.hpp"

namespace auren::TextLanguageDetection {

namespace {

// CLD2 takes the length as an int: a longer text is cut at the last
// character boundary that fits.
std::string_view detectionPrefix(std::string_view text) {
    constexpr std::size_t limit = static_cast<std::size_t>(INT_MAX);
    if (text.size() <= limit) return text;
    // text[end] can be read because the text is longer than limit. With a three-byte character
    // starting at limit - 1, text[limit] is a continuation byte, so end steps back once and the
    // whole character is left out.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// CLD2's code of `language`; "un" where CLD2 has none.
std::string detectionCode(CLD2::Language language) {
    const char* code = CLD2::LanguageCode(language);
    return code == nullptr ? std::string("un") : std::string(code);
}

}  // namespace

Detection detect(std::string_view text, Effort effort) {
    std::string repaired;
    // A well-formed text is not copied and leaves repaired empty. An ill-formed one has at least
    // one sequence to replace, so its repair is not empty, and emptiness alone tells which to
    // read.
    if (!UTF8::isValid(text)) repaired = UTF8::replacingIllFormed(text);
    const std::string_view input = detectionPrefix(repaired.empty() ? text : std::string_view(repaired));
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language language3[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percent3[3] = {0, 0, 0};
    double normalizedScore3[3] = {0, 0, 0};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    const int flags = effort == Effort::bestEffort ? CLD2::kCLDFlagBestEffort : 0;
    // The true says plain text, so markup is not skipped as HTML would be; the lone nullptr asks
    // for no per-chunk results.
    const CLD2::Language summary = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        input.data(), static_cast<int>(input.size()), true, &hints, flags, language3, percent3, normalizedScore3,
        nullptr, &textBytes, &isReliable, &validPrefixBytes);
    Detection detection;
    detection.summary = detectionCode(summary);
    for (std::size_t i = 0; i < detection.top.size(); ++i) {
        detection.top[i] = Share{detectionCode(language3[i]), percent3[i]};
    }
    detection.reliable = isReliable;
    return detection;
}

bool isLanguage(std::string_view code) { return !code.empty() && code != "un" && code != "xxx"; }

std::optional<std::string> codeNamed(const std::string& name) {
    const CLD2::Language language = CLD2::GetLanguageFromName(name.c_str());
    if (language == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
    std::string code = detectionCode(language);
    if (code.empty()) return std::nullopt;
    return code;
}

}  // namespace auren::TextLanguageDetection
