/*
 * Keeps the say-as entries and puts them into a text. `set`, `remove` and `entry` first clean
 * their input with `WordList::cleaned`, then find the entry by canonical equality, so they compare
 * in the form that `set` stores. `respelled` builds one expression per entry, collects every match
 * as a candidate, sorts the candidates by precedence and makes a single pass that skips overlaps.
 * Decoding from JSON fills the fields directly and does not go through `set`.
 */
#include "AurenCore/Vocabulary/PronunciationList.hpp"

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

namespace {

using Unicode::canonicallyEqual;
using Unicode::nfc;

// Appends `text` to a pattern so that it matches literally: every ASCII
// character other than a letter or digit is escaped with a backslash; other
// characters have no meaning in the pattern syntax.
void appendLiteral(std::string& pattern, std::string_view text) {
    for (const char c : text) {
        const bool asciiAlphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // "a.b" becomes "a\.b". Bytes from 0x80 up belong to multi-byte UTF-8 characters and must
        // be copied as they are, since a backslash between them would break the character.
        if (static_cast<unsigned char>(c) < 0x80 && !asciiAlphanumeric && c > 0x20) pattern.push_back('\\');
        pattern.push_back(c);
    }
}

// ---- Respelling -----------------------------------------------------------------

// The words of the written form, separated by any run of white space, never
// preceded or followed by a letter or a number; none for an entry without
// words or whose pattern the engine refuses.
std::optional<UnicodeRegex> expression(const Pronunciation& entry) {
    // Apostrophes are not part of this boundary, so an entry "NASA" is also replaced inside
    // "NASA's".
    std::string pattern = "(?<![\\p{L}\\p{N}])";
    bool first = true;
    std::string_view rest = entry.written;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view piece = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        // Leading, trailing or doubled spaces give empty pieces; skipping them keeps a stray `\s+`
        // out of the pattern.
        if (piece.empty()) continue;
        if (!first) pattern += "\\s+";
        appendLiteral(pattern, piece);
        first = false;
    }
    // No piece was added, and the bare look-arounds would match empty places in the text.
    if (first) return std::nullopt;
    pattern += "(?![\\p{L}\\p{N}])";
    UnicodeRegex::Options options;
    options.caseInsensitive = entry.matchesAnyCase();
    try {
        return UnicodeRegex(pattern, options);
    } catch (const AurenError&) {
        return std::nullopt;
    }
}

// One match of one entry, which may overlap others. `entry` is an index into the list, and `exact`
// tells that the found text equals the written form in its own case.
struct Candidate {
    UTF8Range range;
    std::size_t entry = 0;
    bool exact = false;
};

}  // namespace

// "nasa" equals its own lower-case key and so matches "Nasa" too; "NASA" differs from its key
// "nasa" and matches only as written.
bool Pronunciation::matchesAnyCase() const {
    // The term key is the collapsed lower-case form in NFC.
    return nfc(WordList::cleaned(written).value_or(std::string())) == WordList::termKey(written);
}

bool Pronunciation::operator==(const Pronunciation& other) const {
    return Correction::sameText(written, other.written) && Correction::sameText(sayAs, other.sayAs) &&
           addedAt == other.addedAt;
}

PronunciationList::PronunciationList(const std::vector<Pronunciation>& entries) {
    // The outcomes are dropped: an entry that `set` refuses is left out without notice, and a
    // repeated written form changes the say-as text of the earlier entry, which keeps its date.
    for (const auto& entry : entries) set(entry.written, entry.sayAs, entry.addedAt);
}

// Compares with the stored forms as they are, so callers pass text that is already cleaned.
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
    // Measured after cleaning and in characters, not bytes, so surplus white space does not count;
    // exactly `maximumLength` is still accepted.
    if (Graphemes::count(*cleanWritten) > maximumLength || Graphemes::count(*cleanSayAs) > maximumLength)
        return TooLong{};
    // Comes before the check for a full list, so existing entries can still be changed when no new
    // one fits.
    if (const auto index = indexOf(*cleanWritten)) {
        Pronunciation& existing = entries_[*index];
        // A text that differs only in its Unicode composition counts as the same, and the stored
        // one is kept.
        if (canonicallyEqual(existing.sayAs, *cleanSayAs)) return Unchanged{existing};
        // Copied before the overwrite, because the outcome reports the old text next to the
        // changed entry.
        std::string previous = existing.sayAs;
        existing.sayAs = *cleanSayAs;
        return Changed{existing, std::move(previous)};
    }
    if (entries_.size() >= maximumEntries) return Full{};
    entries_.push_back(Pronunciation{*cleanWritten, *cleanSayAs, at});
    return Added{entries_.back()};
}

std::optional<Pronunciation> PronunciationList::remove(std::string_view written) {
    const auto clean = WordList::cleaned(written);
    if (!clean) return std::nullopt;
    const auto index = indexOf(*clean);
    if (!index) return std::nullopt;
    // Moved out before `erase` shifts the later entries down, which keeps the list in the order
    // added.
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
    // Matched and put together as the regular expressions read the text.
    const std::string source = UTF8::replacingIllFormed(text);

    std::vector<Candidate> candidates;
    // Each entry searches the whole text on its own, so matches of different entries can overlap;
    // that is settled below.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto pattern = expression(entries_[i]);
        if (!pattern) continue;
        const std::string written = nfc(entries_[i].written);
        for (const auto& match : pattern->matches(source))
            candidates.push_back(Candidate{match.utf8Range(), i, nfc(match.text()) == written});
    }
    // With nothing to replace, the caller gets its own text back, not the repaired copy.
    if (candidates.empty()) return Respelling{std::string(text), {}};

    // Candidates were gathered entry by entry, so a stable sort leaves full ties in list order.
    // With entries "nasa" and "NASA", the text "NASA" gives two candidates of equal range, and the
    // exact one goes first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.range.location != b.range.location) return a.range.location < b.range.location;
        if (a.range.length != b.range.length) return a.range.length > b.range.length;
        return a.exact && !b.exact;
    });

    Respelling result;
    std::size_t cursor = 0;
    for (const Candidate& candidate : candidates) {
        // Starts inside text that is already replaced. With entries "New York" and "York City",
        // "New York City" first takes bytes 0 to 8; the second candidate starts at 4 and is
        // skipped. A match starting right at the cursor is still used.
        if (candidate.range.location.value < cursor) continue;
        const std::string& sayAs = entries_[candidate.entry].sayAs;
        // Gaps are copied from `source`, the text the ranges were measured in; offsets into `text`
        // could differ after the repair. Inserted say-as texts are not searched again, so entries
        // do not chain.
        result.text.append(source, cursor, candidate.range.location.value - cursor);
        result.text += UTF8::replacingIllFormed(sayAs);
        // Two entries may share one say-as text; it is listed once.
        if (std::none_of(result.spellings.begin(), result.spellings.end(),
                         [&](const std::string& s) { return canonicallyEqual(s, sayAs); }))
            result.spellings.push_back(sayAs);
        cursor = candidate.range.end().value;
    }
    result.text.append(source, cursor);
    return result;
}

constexpr auto pronunciationListPronunciationFields = AUREN_JSON_FIELDS(Pronunciation, written, sayAs, addedAt);

AUREN_JSON_TREE_FUNCTIONS(Pronunciation, pronunciationListPronunciationFields)

void to_json(nlohmann::json& j, const PronunciationList& list) {
    j = nlohmann::json::object();
    j["schemaVersion"] = list.schemaVersion();
    j["entries"] = list.entries();
}

void fromJSON(const JSONReader& reader, PronunciationList& list) {
    list.schemaVersion_ = reader.required<std::int64_t>("schemaVersion");
    // Stored as decoded, without the cleaning, length, duplicate and size checks of `set`.
    list.entries_ = reader.required<std::vector<Pronunciation>>("entries");
}

}  // namespace auren
