/*
 * Keeps a list of written forms with the spelling to say in their place, and applies it to text.
 * Changes through `set` are cleaned and checked for length, duplicates and room, and keys are
 * compared in NFC, so differently encoded accents name the same entry. `respelled` turns each
 * entry into a regular expression, gathers the matches of all entries over the original text,
 * sorts them by preference and copies the text across with the winners replaced. Matching works in
 * UTF-16 offsets, while the stored and returned strings are UTF-8.
 */
#include "AurenCore/PronunciationList.hpp"

#include <algorithm>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "AurenCore/Graphemes.hpp"
#include "AurenCore/WordList.hpp"

namespace auren {

namespace {

// ---- Text operations over ICU ----------------------------------------------

// The NFC form, under which canonically equivalent texts are equal.
std::string nfc(std::string_view text) {
    // ASCII text is already in NFC, so the common case needs no conversion to UTF-16 and back.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString normal = normalizer->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

icu::UnicodeString utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Appends `text` to a pattern so that it matches literally: every ASCII
// character other than a letter or digit is escaped with a backslash; other
// characters have no meaning in the pattern syntax.
void appendLiteral(icu::UnicodeString& pattern, const icu::UnicodeString& text) {
    // Steps by code point, so a character outside the basic plane is appended whole and not as two
    // halves.
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const bool asciiAlphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // "C++" becomes "C\+\+"; left bare, the plus signs would act as repeat operators.
        if (c < 0x80 && !asciiAlphanumeric && c > 0x20) pattern.append(static_cast<UChar>('\\'));
        pattern.append(c);
        i += U16_LENGTH(c);
    }
}

// A compiled regular expression over UTF-16 text, or none when the engine
// refuses the pattern.
std::unique_ptr<icu::RegexPattern> compile(const icu::UnicodeString& pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(pattern, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

struct Range {
    int32_t start = 0;  // UTF-16 offsets
    int32_t end = 0;
};

// Every match of `pattern` in `text`, left to right, not overlapping.
std::vector<Range> matches(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    std::vector<Range> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status) || !matcher) return out;
    // An error part-way ends the search but keeps the ranges already found.
    while (matcher->find(status) && U_SUCCESS(status)) {
        Range range{matcher->start(status), matcher->end(status)};
        if (U_FAILURE(status)) break;
        out.push_back(range);
    }
    return out;
}

// ---- Respelling -----------------------------------------------------------------

// The words of the written form, separated by any run of white space, never
// preceded or followed by a letter or a number.
std::unique_ptr<icu::RegexPattern> expression(const Pronunciation& entry) {
    // "New York" becomes New\s+York between two lookarounds: it matches across a line break, but
    // not inside "New Yorker". The lookarounds consume nothing, so the range covers just the
    // words, and unlike \b they also work for a form such as "C++" that ends in a symbol.
    icu::UnicodeString pattern = utf16("(?<![\\p{L}\\p{N}])");
    bool first = true;
    std::string_view rest = entry.written;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view piece = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        // Leading, trailing or repeated spaces leave empty pieces, which must not add a second
        // separator to the pattern.
        if (piece.empty()) continue;
        if (!first) pattern.append(utf16("\\s+"));
        appendLiteral(pattern, utf16(piece));
        first = false;
    }
    // Without a single word the pattern would consist of the lookarounds alone and match empty
    // ranges, so there is none.
    if (first) return nullptr;
    pattern.append(utf16("(?![\\p{L}\\p{N}])"));
    return compile(pattern, entry.matchesAnyCase());
}

// One match of one entry in the source text. `entry` is an index into the list, and `exact` says
// that the matched text equals the written form, case and spacing included.
struct Candidate {
    Range range;
    std::size_t entry = 0;
    bool exact = false;
};

}  // namespace

// True when lower-casing changes nothing: "nginx" also matches "Nginx", while "NATO" does not
// match "nato".
bool Pronunciation::matchesAnyCase() const {
    // The term key is the collapsed lower-case form in NFC.
    return nfc(WordList::cleaned(written).value_or(std::string())) == WordList::termKey(written);
}

PronunciationList::PronunciationList(const std::vector<Pronunciation>& entries) {
    // Going through `set` applies the same rules as later edits: unusable entries are dropped
    // silently, and a repeated written form replaces the spelling but keeps the first one's place
    // and date.
    for (const auto& entry : entries) set(entry.written, entry.sayAs, entry.addedAt);
}

// Expects an already cleaned form. Case counts here, so "US" and "us" are separate entries. An
// index holds only until the next removal.
std::optional<std::size_t> PronunciationList::indexOf(std::string_view written) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (canonicallyEqual(entries_[i].written, written)) return i;
    return std::nullopt;
}

PronunciationList::SetOutcome PronunciationList::set(std::string_view written, std::string_view sayAs, Date at) {
    const auto cleanWritten = WordList::cleaned(written);
    if (!cleanWritten) return Empty{};
    const auto cleanSayAs = WordList::cleaned(sayAs);
    if (!cleanSayAs) return Empty{};
    // Length is counted in graphemes after cleaning, so an accent stored as a separate code point
    // does not use up extra room.
    if (Graphemes::count(*cleanWritten) > maximumLength || Graphemes::count(*cleanSayAs) > maximumLength)
        return TooLong{};
    if (const auto index = indexOf(*cleanWritten)) {
        Pronunciation& existing = entries_[*index];
        // A spelling that differs only in its encoding counts as the same, and the stored bytes
        // stay as they are.
        if (canonicallyEqual(existing.sayAs, *cleanSayAs)) return Unchanged{existing};
        // The old spelling is copied before it is overwritten, because the outcome reports both.
        // `addedAt` keeps its first value.
        std::string previous = existing.sayAs;
        existing.sayAs = *cleanSayAs;
        return Changed{existing, std::move(previous)};
    }
    // Checked only after the search for an existing entry, so a full list still accepts a new
    // spelling for a form it holds.
    if (entries_.size() >= maximumEntries) return Full{};
    entries_.push_back(Pronunciation{*cleanWritten, *cleanSayAs, at});
    return Added{entries_.back()};
}

std::optional<Pronunciation> PronunciationList::remove(std::string_view written) {
    const auto clean = WordList::cleaned(written);
    if (!clean) return std::nullopt;
    const auto index = indexOf(*clean);
    if (!index) return std::nullopt;
    // Moved out first, since erasing shifts the later entries down over this slot.
    Pronunciation removed = std::move(entries_[*index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    return removed;
}

std::optional<Pronunciation> PronunciationList::entry(std::string_view written) const {
    const auto clean = WordList::cleaned(written);
    if (!clean) return std::nullopt;
    const auto index = indexOf(*clean);
    if (!index) return std::nullopt;
    return entries_[*index];
}

PronunciationList::Respelling PronunciationList::respelled(std::string_view text) const {
    if (entries_.empty() || text.empty()) return Respelling{std::string(text), {}};
    const icu::UnicodeString source = utf16(text);

    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The pattern is built anew on each call, so an edit to the list takes effect at once; an
        // entry without a usable pattern is passed over.
        const auto pattern = expression(entries_[i]);
        if (!pattern) continue;
        const std::string written = nfc(entries_[i].written);
        for (const Range& range : matches(*pattern, source)) {
            std::string matched;
            source.tempSubStringBetween(range.start, range.end).toUTF8String(matched);
            candidates.push_back(Candidate{range, i, nfc(matched) == written});
        }
    }
    if (candidates.empty()) return Respelling{std::string(text), {}};

    // The earliest start wins, then the longest match, then the exact one; the stable sort leaves
    // remaining ties in list order. At the same place "New York City" thus comes before "New
    // York", and for the text "US" an entry "US" before an entry "us".
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.range.start != b.range.start) return a.range.start < b.range.start;
        const int32_t lengthA = a.range.end - a.range.start;
        const int32_t lengthB = b.range.end - b.range.start;
        if (lengthA != lengthB) return lengthA > lengthB;
        return a.exact && !b.exact;
    });

    Respelling result;
    icu::UnicodeString output;
    int32_t cursor = 0;
    for (const Candidate& candidate : candidates) {
        // Drops a match overlapping one already replaced. After "New York City" at 0 to 13 the
        // cursor is 13, so "New York" at 0 to 8 is skipped. As matching ran on the source,
        // inserted spellings are never respelled themselves.
        if (candidate.range.start < cursor) continue;
        const std::string& sayAs = entries_[candidate.entry].sayAs;
        output.append(source, cursor, candidate.range.start - cursor);
        output.append(utf16(sayAs));
        // Each spelling used is reported once, in order of first use, even when several entries
        // share it.
        if (std::none_of(result.spellings.begin(), result.spellings.end(),
                         [&](const std::string& s) { return canonicallyEqual(s, sayAs); }))
            result.spellings.push_back(sayAs);
        cursor = candidate.range.end;
    }
    // Copies what follows the last replacement; the loop only copies text in front of a match.
    output.append(source, cursor, source.length() - cursor);
    output.toUTF8String(result.text);
    return result;
}

void to_json(nlohmann::json& j, const Pronunciation& entry) {
    j = nlohmann::json::object();
    j["written"] = entry.written;
    j["sayAs"] = entry.sayAs;
    j["addedAt"] = entry.addedAt;
}

void fromJSON(const JSONReader& reader, Pronunciation& entry) {
    entry.written = reader.required<std::string>("written");
    entry.sayAs = reader.required<std::string>("sayAs");
    entry.addedAt = reader.required<Date>("addedAt");
}

void to_json(nlohmann::json& j, const PronunciationList& list) {
    j = nlohmann::json::object();
    j["schemaVersion"] = list.schemaVersion();
    j["entries"] = list.entries();
}

// Stores the entries as read, without going through `set`, so its cleaning, limits and duplicate
// check do not apply to a loaded list.
void fromJSON(const JSONReader& reader, PronunciationList& list) {
    list.schemaVersion_ = reader.required<std::int64_t>("schemaVersion");
    list.entries_ = reader.required<std::vector<Pronunciation>>("entries");
}

}  // namespace auren
