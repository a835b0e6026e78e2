/*
 * Cleans the caller's title and language before they are used for a book. A title goes through
 * fileText and is then searched for a visible character. A language is split at its hyphens and
 * rebuilt subtag by subtag in normal case, stopping at the first one that does not fit; the ASCII
 * helpers do the testing and casing.
 */
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/AudioBook/AudioBookFileText.hpp"
#include "AurenSynthesis/AudioBook/ISOLanguageCodes.hpp"

namespace auren {

std::optional<std::string> AudioBookMetadata::usableTitle(const std::optional<std::string>& title) {
    auto text = AudioBookWriter::fileText(title, AudioBookWriter::fileTextBudget);
    if (!text) return std::nullopt;
    // One visible scalar is enough, and invisible ones beside it stay in the title. A lone
    // zero-width joiner is a format character and does not count.
    const bool visible = Scalars::any(*text, [](char32_t c) {
        const auto type = u_charType(static_cast<UChar32>(c));
        return !Unicode::isWhitespaceOrNewline(c) && type != U_CONTROL_CHAR && type != U_FORMAT_CHAR;
    });
    if (!visible) return std::nullopt;
    return text;
}

// Plain ASCII ranges keep the test independent of the locale; bytes of other UTF-8 characters fail
// it.
static bool metadataIsASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool metadataIsASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is exactly `count` characters, each passing `test`.
static bool metadataIsMadeOf(std::string_view text, std::size_t count, bool (*test)(char)) {
    // An empty text passes with a count of 0, so languageTag checks the first subtag's size
    // itself.
    if (text.size() != count) return false;
    for (const char c : text) {
        if (!test(c)) return false;
    }
    return true;
}

// Changes ASCII letters and leaves other bytes as they are.
static std::string metadataCased(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::string> AudioBookMetadata::languageTag(const std::optional<std::string>& language) {
    if (!language) return std::nullopt;
    std::string text = Unicode::trimmedSpacesAndTabs(*language);
    for (char& c : text) {
        if (c == '_') c = '-';
    }
    // Empty subtags are kept: "en--US" has an empty second one.
    std::vector<std::string_view> subtags;
    // The subtags are views into text, which must stay alive and unchanged from here on.
    const std::string_view whole(text);
    std::size_t start = 0;
    // Runs at least once, so subtags[0] exists even for empty text. A trailing hyphen adds an
    // empty last subtag, since substr accepts a start equal to the size.
    for (;;) {
        const std::size_t hyphen = whole.find('-', start);
        const std::size_t length = hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start;
        subtags.push_back(whole.substr(start, length));
        if (hyphen == std::string_view::npos) break;
        start = hyphen + 1;
    }

    const std::string_view first = subtags[0];
    // Passing the subtag's own size as the count leaves just the letter test; the length range is
    // checked beside it.
    if (!metadataIsMadeOf(first, first.size(), metadataIsASCIILetter) || first.size() < 2 || first.size() > 3) {
        return std::nullopt;
    }
    std::string tag = metadataCased(first, false);
    // Compared after lower-casing, so "UND" is refused too.
    if (tag == "und" || !ISOLanguageCodes::contains(tag)) return std::nullopt;
    if (subtags.size() < 2) return tag;

    std::size_t regionAt = 1;
    // Four letters are a script, as in "hant" to "Hant", and move the region one subtag on.
    // Anything else is tried as the region: in "en-x-US" the "x" fits neither, so the result is
    // "en".
    if (metadataIsMadeOf(subtags[1], 4, metadataIsASCIILetter)) {
        tag += "-" + metadataCased(subtags[1].substr(0, 1), true) + metadataCased(subtags[1].substr(1), false);
        regionAt = 2;
    }
    // A tag that ends with its script, such as "zh-Hant", is complete here.
    if (regionAt >= subtags.size()) return tag;
    const std::string_view region = subtags[regionAt];
    if (metadataIsMadeOf(region, 2, metadataIsASCIILetter)) return tag + "-" + metadataCased(region, true);
    // Three digits, as in "419", have no case and are added unchanged.
    if (metadataIsMadeOf(region, 3, metadataIsASCIIDigit)) return tag + "-" + std::string(region);
    return tag;
}

}  // namespace auren
