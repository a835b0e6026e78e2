/*
 * Reads a transcript in one pass over its lines: a header opens a turn, the footer is skipped, and
 * other lines add their words to the latest turn. End times are filled in afterwards, since a
 * turn's end is known only once the next header has been read. The patterns are shared by all
 * calls, and if they cannot be built the result is empty.
 */
#include "AurenSpeakers/Scoring/ReferenceTranscriptParser.hpp"

#include <memory>
#include <optional>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren::ReferenceTranscriptParser {

namespace {

struct ReferencePatterns {
    UnicodeRegex header;
    UnicodeRegex footer;
    UnicodeRegex word;
};

// Compiled once, on first use, and only read afterwards; nothing when one
// of them does not compile.
const ReferencePatterns* referencePatterns() {
    static const std::unique_ptr<const ReferencePatterns> patterns = []() -> std::unique_ptr<const ReferencePatterns> {
        try {
            UnicodeRegex::Options ignoringCase;
            ignoringCase.caseInsensitive = true;
            // In the header pattern group 1 is the name, groups 2 to 4 are hours, minutes and
            // seconds, and groups 5 and 6 are minutes and seconds of the short form.
            return std::make_unique<const ReferencePatterns>(ReferencePatterns{
                UnicodeRegex(R"(^\s*(\S.*?)\s{2,}(?:(\d+):(\d{2}):(\d{2})|(\d{1,2}):(\d{2}))\s*$)"),
                UnicodeRegex(R"(^\s*transcribed by\s+https?://otter\.ai/?\s*$)", ignoringCase),
                UnicodeRegex(R"([\p{L}\p{N}]+)")});
        } catch (...) {
            // Caught inside the initializer, so the null is kept and later calls do not try to
            // compile again.
            return nullptr;
        }
    }();
    return patterns.get();
}

// The value of a run of decimal digits of any script; nothing when a
// character is no digit. An empty run is 0.
std::optional<double> referenceNumber(std::string_view digits) {
    // A double takes a digit run of any length without integer overflow, at the price of exactness
    // for very long ones.
    double value = 0;
    for (std::size_t i = 0; i < digits.size();) {
        const auto scalar = Scalars::at(digits, i);
        const std::int32_t digit = u_charDigitValue(static_cast<UChar32>(scalar.value));
        if (digit < 0 || digit > 9) return std::nullopt;
        value = value * 10 + digit;
        i += scalar.length;
    }
    return value;
}

std::optional<double> referenceGroupNumber(const UnicodeRegex::Match& match, std::size_t group) {
    const auto& found = match.group(group);
    // A group that took no part must stay apart from an empty run, which would read as 0.
    if (!found) return std::nullopt;
    return referenceNumber(found->text);
}

// The two time forms are alternatives in the pattern, so at most one set of groups is filled:
// "1:02:03" gives 3600 + 120 + 3 = 3723 seconds, and "1:02" gives 62.
std::optional<double> referenceStart(const UnicodeRegex::Match& match) {
    const auto hours = referenceGroupNumber(match, 2);
    const auto minutes = referenceGroupNumber(match, 3);
    const auto seconds = referenceGroupNumber(match, 4);
    if (hours && minutes && seconds) return *hours * 3600 + *minutes * 60 + *seconds;
    const auto shortMinutes = referenceGroupNumber(match, 5);
    const auto shortSeconds = referenceGroupNumber(match, 6);
    if (shortMinutes && shortSeconds) return *shortMinutes * 60 + *shortSeconds;
    return std::nullopt;
}

// The turn a header line starts; nothing when its name is blank or its time
// cannot be read.
std::optional<ReferenceTurn> referenceTurn(const UnicodeRegex::Match& match) {
    const auto start = referenceStart(match);
    if (!start || !match.group(1)) return std::nullopt;
    std::string speaker = Unicode::trimmedWhitespace(match.group(1)->text);
    if (speaker.empty()) return std::nullopt;
    return ReferenceTurn{std::move(speaker), *start, std::nullopt, 0};
}

// Falls back to the line as it stands when ICU reports a failure, so words are still counted.
std::string referenceCompatibilityComposed(std::string_view line) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr) return std::string(line);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    const icu::UnicodeString composed = nfkc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(line);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

// Composing first matters because the word pattern has no combining marks: an accent stored as a
// separate mark would split its word in two. Apostrophes do split, so "don't stop" counts as three
// words.
std::int64_t referenceWordCount(const UnicodeRegex& word, std::string_view line) {
    const std::string converted = Unicode::lowercased(referenceCompatibilityComposed(line));
    return static_cast<std::int64_t>(word.matches(converted).size());
}

// The views point into the given text and must not outlive it.
std::vector<std::string_view> referenceLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto scalar = Scalars::at(text, i);
        if (Unicode::isNewline(scalar.value)) {
            lines.push_back(text.substr(lineStart, i - lineStart));
            lineStart = i + scalar.length;
        }
        i += scalar.length;
    }
    // The rest after the last newline is a line too, possibly an empty one, which adds no words.
    lines.push_back(text.substr(lineStart));
    return lines;
}

}  // namespace

std::vector<ReferenceTurn> parse(std::string_view text) {
    const ReferencePatterns* patterns = referencePatterns();
    if (patterns == nullptr) return {};
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first line's name.
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());

    std::vector<ReferenceTurn> turns;
    for (const std::string_view line : referenceLines(text)) {
        if (const auto header = patterns->header.firstMatch(line)) {
            // A line that matches the header pattern but yields no turn falls through and is
            // counted as text.
            if (auto turn = referenceTurn(*header)) {
                turns.push_back(std::move(*turn));
                continue;
            }
        }
        if (patterns->footer.isMatched(line)) continue;
        if (!turns.empty()) turns.back().wordCount += referenceWordCount(patterns->word, line);
    }
    // Starts of 0, 5 and 12 give ends of 5, 12 and none. Writing i + 1 < size avoids the unsigned
    // wrap that size - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < turns.size(); ++i) turns[i].end = turns[i + 1].start;
    return turns;
}

}  // namespace auren::ReferenceTranscriptParser
