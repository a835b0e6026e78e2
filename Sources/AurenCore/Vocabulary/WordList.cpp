/*
 * Keeps an ordered list of distinct terms, each with optional heard-as spellings, and holds the
 * text clean-up rules by which terms are compared. Terms are looked up by a key that ignores case
 * and spacing: positions_ maps each key to an index in entries_, so the two must change together
 * whenever a term is added or removed. Edits to spellings all pass through changeHeardAs, which
 * works on a copy and stores it back. Decoded entries go through the constructor, so saved data
 * must meet the same limits as typed input.
 */
#include "AurenCore/Vocabulary/WordList.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// ---- Word-list rules ----------------------------------------------------------

// Letters here are the Alphabetic property and numbers any numeric type,
// wider sets than Unicode::isLetter and Unicode::isNumber.
using Characters::isLetter;
using Characters::isLetterOrNumber;
using Characters::isLineBreak;
using Characters::isNumber;

// The runs of `text` between white-space characters, joined by single spaces.
std::string collapsed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (UTF8::isASCII(text)) {
        // Every list lookup collapses each stored term, so plain ASCII, where
        // each byte is a character and only tab to carriage return and the
        // space are white space, takes the short way.
        bool pendingSpace = false;
        for (const char c : text) {
            if ((c >= '\t' && c <= '\r') || c == ' ') {
                // The space is held back until another character follows, so white space at either
                // end leaves nothing and a run inside leaves one space: "\t a  b " gives "a b".
                pendingSpace = !out.empty();
            } else {
                if (pendingSpace) out.push_back(' ');
                pendingSpace = false;
                out.push_back(c);
            }
        }
        return out;
    }
    for (const auto& run : Graphemes::splitAtWhitespace(text)) {
        if (!out.empty()) out.push_back(' ');
        out += run;
    }
    return out;
}

bool isOneOf(std::string_view character, std::initializer_list<std::string_view> marks) {
    return std::find(marks.begin(), marks.end(), character) != marks.end();
}

bool isOpeningMark(std::string_view c) {
    return isOneOf(c, {"\"", "'", "\u201C", "\u2018", "\u00AB", "(", "[", "{", "\u00BF", "\u00A1"});
}
// The straight quotes are in both sets and so are stripped from either end of a word. The right
// single quote also serves as an apostrophe, so a trailing one is dropped as well: "dogs'" becomes
// "dogs".
bool isClosingMark(std::string_view c) {
    return isOneOf(c, {"\"", "'", "\u201D", "\u2019", "\u00BB", ")", "]", "}"});
}
bool isClauseMark(std::string_view c) { return isOneOf(c, {",", ";", ":"}); }
bool isSentenceEndMark(std::string_view c) { return isOneOf(c, {".", "!", "?", "\u2026"}); }

// Letters, numbers, apostrophes and hyphens only.
bool isPlain(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
    // An empty range is not plain, so termWord returns a word made only of sentence marks, such as
    // "...", unchanged instead of empty.
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        const auto& c = characters[i];
        if (!isLetterOrNumber(c) && c != "'" && c != "\u2019" && c != "-") return false;
    }
    return true;
}

// The first argument must already be a term key; only the second is converted. Callers can thus
// compute the key once and compare it with many spellings.
bool sameKey(const std::string& key, std::string_view text) { return key == WordList::termKey(text); }

// Returns a reference either into the argument or to a shared empty list, so it must not outlive
// the optional passed in.
const std::vector<std::string>& orEmpty(const std::optional<std::vector<std::string>>& list) {
    static const std::vector<std::string> none;
    return list ? *list : none;
}

bool containsKey(const std::vector<std::string>& spellings, const std::string& key) {
    return std::any_of(spellings.begin(), spellings.end(), [&](const std::string& s) { return sameKey(key, s); });
}

// Adds heard-as phrases to a spelling list of `term` under the rules of the
// list: blanks skipped, known keys unchanged, accepted ones appended while
// there is room, the rest refused.
void addPhrases(std::vector<std::string>& list, const std::string& term, const std::vector<std::string>& phrases,
                WordList::HeardAsChange& change) {
    // The list grows during the loop, so a phrase given twice is added the first time and reported
    // as unchanged the second. Known keys are tested before the room left, so a phrase already in
    // a full list is unchanged, not refused.
    for (const auto& phrase : phrases) {
        std::string q = collapsed(phrase);
        if (q.empty()) continue;
        if (containsKey(list, WordList::termKey(q))) {
            change.unchanged.push_back(std::move(q));
        } else if (WordList::isHeardAs(q, term) && list.size() < WordList::maximumHeardAs) {
            list.push_back(q);
            change.added.push_back(std::move(q));
        } else {
            change.refused.push_back(std::move(q));
        }
    }
}

// An empty list is stored as no value, so an entry saved through here has either some spellings or
// no list at all.
void store(WordListEntry& entry, std::vector<std::string> list) {
    if (list.empty()) {
        entry.heardAs.reset();
    } else {
        entry.heardAs = std::move(list);
    }
}

}  // namespace

// ---- Text helpers ---------------------------------------------------------------

std::optional<std::string> WordList::cleaned(std::string_view text) {
    std::string result = collapsed(text);
    if (result.empty()) return std::nullopt;
    return result;
}

// Normalising after lower-casing gives composed and decomposed accents the same bytes, which the
// hashed lookup in positions_ needs. "  New   York " and "new york" share one key.
std::string WordList::termKey(std::string_view text) { return Unicode::nfc(Unicode::lowercased(collapsed(text))); }

std::string WordList::termWord(std::string_view word) {
    const auto chars = Graphemes::split(word);
    std::size_t from = 0;
    while (from < chars.size() && isOpeningMark(chars[from])) ++from;
    if (from == chars.size()) return {};
    std::size_t to = chars.size();
    // Strips the end in rounds, because marks can be nested. For "\"Hello!\"," the opening quote
    // is already passed; the comma and the closing quote go one by one, then the exclamation mark,
    // leaving "Hello".
    while (true) {
        const auto& last = chars[to - 1];
        if (isClosingMark(last) || isClauseMark(last)) {
            --to;
            if (to == from) return {};
            continue;
        }
        if (isSentenceEndMark(last)) {
            std::size_t rest = to;
            while (rest > from && isSentenceEndMark(chars[rest - 1])) --rest;
            // Sentence marks that follow a closing or clause mark are dropped at once and the loop
            // goes on: "(yes)." loses its full stop, then the bracket, and gives "yes".
            if (rest > from && (isClosingMark(chars[rest - 1]) || isClauseMark(chars[rest - 1]))) {
                to = rest;
                continue;
            }
            // Final sentence marks go only if the rest is a plain word. "U.S." has a full stop
            // inside, fails the test and keeps its last one too.
            if (isPlain(chars, from, rest)) return joined(std::span(chars).subspan(from, rest - from));
        }
        break;
    }
    return joined(std::span(chars).subspan(from, to - from));
}

std::optional<std::string> WordList::typedTerm(std::string_view text) {
    std::string words;
    for (const auto& word : Graphemes::splitAtWhitespace(text)) {
        // A word that strips to nothing adds only its space, which the collapse below removes.
        words += termWord(word);
        words.push_back(' ');
    }
    std::string result = collapsed(words);
    if (result.empty()) return std::nullopt;
    const auto chars = Graphemes::split(result);
    // Refuses input made only of symbols, such as "..." or "-", which termWord can leave standing.
    if (std::none_of(chars.begin(), chars.end(), isLetterOrNumber)) return std::nullopt;
    return result;
}

namespace {

template <class IsSeparator>
std::vector<std::string> collapsedPieces(std::string_view text, IsSeparator isSeparator) {
    std::vector<std::string> out;
    std::string piece;
    // Ends the current piece. Pieces that are blank after collapsing are dropped, so repeated,
    // leading or trailing separators add no empty strings.
    auto flush = [&] {
        std::string c = collapsed(piece);
        if (!c.empty()) out.push_back(std::move(c));
        piece.clear();
    };
    for (const auto& character : Graphemes::split(text)) {
        if (isSeparator(character)) {
            flush();
        } else {
            piece.append(character);
        }
    }
    // The text after the last separator has nothing to end it, so it is flushed here.
    flush();
    return out;
}

}  // namespace

// "or in, , oren" gives "or in" and "oren".
std::vector<std::string> WordList::heardAsList(std::string_view text) {
    return collapsedPieces(text, [](std::string_view c) { return c == ","; });
}

std::vector<std::string> WordList::lines(std::string_view text) { return collapsedPieces(text, isLineBreak); }

// A phrase with the term's own key would add nothing to a match on the term, so it is refused. The
// length is counted on the phrase as given, extra white space included, which is why addPhrases
// collapses it first.
bool WordList::isHeardAs(std::string_view phrase, std::string_view term) {
    if (termKey(phrase) == termKey(term)) return false;
    if (Graphemes::count(phrase) > maximumLength) return false;
    const auto chars = Graphemes::split(phrase);
    return std::any_of(chars.begin(), chars.end(), isLetterOrNumber);
}

// ---- The list ----------------------------------------------------------------------

WordList::WordList(const std::vector<WordListEntry>& entries) {
    // Entries that are blank, too long, repeated or beyond the maximum are dropped without an
    // error. Of two entries with the same key the first stays as it is; the spellings of the
    // second are not merged into it.
    for (const auto& given : entries) {
        std::string text = collapsed(given.text);
        if (text.empty() || Graphemes::count(text) > maximumLength) continue;
        std::string key = termKey(text);
        if (positions_.contains(key)) continue;
        if (entries_.size() >= maximumTerms) continue;
        // The size before the append is the index the new entry will get, so this must run before
        // push_back, with nothing in between that skips the entry.
        positions_.emplace(std::move(key), entries_.size());
        WordListEntry entry(text, given.addedAt, given.source);
        if (given.heardAs) {
            // Spellings are rebuilt one by one under the same rules as later additions, and the
            // report of refused ones is thrown away.
            std::vector<std::string> list;
            HeardAsChange ignored;
            addPhrases(list, entry.text, *given.heardAs, ignored);
            store(entry, std::move(list));
        }
        entries_.push_back(std::move(entry));
    }
}

// The pointer leads into entries_, so adding or removing a term can invalidate it.
const WordListEntry* WordList::entryMatching(std::string_view text) const {
    const auto found = positions_.find(termKey(text));
    return found == positions_.end() ? nullptr : &entries_[found->second];
}

// positions_ is left out because it follows from entries_. The order of the entries counts.
bool WordList::operator==(const WordList& other) const {
    return schemaVersion_ == other.schemaVersion_ && entries_ == other.entries_;
}

// The cast is sound because this object is not const. Callers may change an entry's spellings but
// not its text, or its key in positions_ would no longer match.
WordListEntry* WordList::entryMatching(std::string_view text) {
    return const_cast<WordListEntry*>(std::as_const(*this).entryMatching(text));
}

std::vector<std::string> WordList::terms() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.text);
    return out;
}

bool WordList::contains(std::string_view text) const {
    if (collapsed(text).empty()) return false;
    return entryMatching(text) != nullptr;
}

// No value means the term is not in the list; an empty vector means it is there without spellings.
std::optional<std::vector<std::string>> WordList::heardAs(std::string_view term) const {
    if (collapsed(term).empty()) return std::nullopt;
    const WordListEntry* entry = entryMatching(term);
    if (entry == nullptr) return std::nullopt;
    return orEmpty(entry->heardAs);
}

std::vector<Correction> WordList::heardAsPairs() const {
    std::vector<Correction> pairs;
    for (const auto& entry : entries_) {
        if (!entry.heardAs) continue;
        for (const auto& spelling : *entry.heardAs) pairs.push_back(Correction{spelling, entry.text});
    }
    return pairs;
}

WordList::AddOutcome WordList::add(std::string_view text, const WordListSource& source, Date at) {
    std::string term = collapsed(text);
    if (term.empty()) return Empty{};
    if (Graphemes::count(term) > maximumLength) return TooLong{};
    std::string key = termKey(term);
    // Looked up before the capacity check, so a repeated term is reported as a duplicate even when
    // the list is full. The outcome carries the spelling already stored, which may differ in case
    // from the text given.
    if (const auto found = positions_.find(key); found != positions_.end()) {
        return Duplicate{entries_[found->second].text};
    }
    if (entries_.size() >= maximumTerms) return Full{};
    positions_.emplace(std::move(key), entries_.size());
    entries_.emplace_back(term, at, source);
    return Added{std::move(term)};
}

std::optional<std::string> WordList::remove(std::string_view text) {
    if (collapsed(text).empty()) return std::nullopt;
    const auto found = positions_.find(termKey(text));
    if (found == positions_.end()) return std::nullopt;
    const std::size_t position = found->second;
    positions_.erase(found);
    std::string removed = std::move(entries_[position].text);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Erasing moves every later entry down one place, and the indexes must follow. With A at 0, B
    // at 1 and C at 2, removing B sets C to 1; otherwise C's index would point past the end.
    for (auto& [key, later] : positions_) {
        if (later > position) --later;
    }
    return removed;
}

std::optional<WordList::HeardAsChange> WordList::changeHeardAs(
    std::string_view term, const std::function<void(std::vector<std::string>&, HeardAsChange&)>& edit) {
    if (collapsed(term).empty()) return std::nullopt;
    WordListEntry* entry = entryMatching(term);
    if (entry == nullptr) return std::nullopt;
    HeardAsChange change;
    change.term = entry->text;
    // The edit works on a copy, so the entry stays as it was until store replaces its list, even
    // if the edit throws.
    std::vector<std::string> list = orEmpty(entry->heardAs);
    edit(list, change);
    // Copied before the list is moved into the entry; the report then shows the complete list
    // after the change.
    change.phrases = list;
    store(*entry, std::move(list));
    return change;
}

std::optional<WordList::HeardAsChange> WordList::addHeardAs(const std::vector<std::string>& phrases,
                                                            std::string_view term) {
    return changeHeardAs(term, [&](std::vector<std::string>& list, HeardAsChange& change) {
        addPhrases(list, change.term, phrases, change);
    });
}

std::optional<WordList::HeardAsChange> WordList::removeHeardAs(const std::vector<std::string>& phrases,
                                                               std::string_view term) {
    return changeHeardAs(term, [&](std::vector<std::string>& list, HeardAsChange& change) {
        for (const auto& phrase : phrases) {
            std::string q = collapsed(phrase);
            if (q.empty()) continue;
            const std::string key = termKey(q);
            const auto found =
                std::find_if(list.begin(), list.end(), [&](const std::string& s) { return sameKey(key, s); });
            if (found == list.end()) {
                change.unchanged.push_back(std::move(q));
            } else {
                // The stored spelling is reported, not the phrase given. It has to be moved out
                // before erase invalidates the iterator.
                change.removed.push_back(std::move(*found));
                list.erase(found);
            }
        }
    });
}

std::optional<WordList::HeardAsChange> WordList::setHeardAs(const std::vector<std::string>& phrases,
                                                            std::string_view term) {
    return changeHeardAs(term, [&](std::vector<std::string>& list, HeardAsChange& change) {
        // Empties the list so that it is rebuilt in the order of the new phrases, and keeps the
        // old one for the comparison below.
        const std::vector<std::string> old = std::exchange(list, {});
        HeardAsChange step;
        addPhrases(list, change.term, phrases, step);
        // Reports only the net difference by key. Replacing "a, b" with "b, c" reports c as added
        // and a as removed, with b in neither list. A spelling that changes only its case is
        // stored in the new form but not reported.
        for (auto& spelling : step.added)
            if (!containsKey(old, termKey(spelling))) change.added.push_back(std::move(spelling));
        for (const auto& spelling : old)
            if (!containsKey(list, termKey(spelling))) change.removed.push_back(spelling);
        change.refused = std::move(step.refused);
    });
}

// ---- Coding ---------------------------------------------------------------------------

void to_json(nlohmann::json& j, const WordList& list) {
    j = nlohmann::json::object();
    j["schemaVersion"] = WordList::currentSchemaVersion;
    j["entries"] = list.entries();
}

void fromJSON(const JSONReader& reader, WordList& list) {
    const auto version = reader.required<std::int64_t>("schemaVersion");
    // Tested before the entries are read, so a newer layout ends in this error and is never partly
    // decoded. Versions up to the current one are all read the same way.
    if (version > WordList::currentSchemaVersion)
        throw AurenError::unavailable("words.json was written by a newer Murmel (schema " + std::to_string(version) +
                                      ").");
    list = WordList(reader.required<std::vector<WordListEntry>>("entries"));
}

}  // namespace auren
