#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <unordered_map>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Vocabulary/ListRefusals.hpp"
#include "AurenCore/Vocabulary/WordListEntry.hpp"
#include "AurenCore/Vocabulary/WordListSource.hpp"

namespace auren {

// The user's own vocabulary: terms the recognizers should know, each with the
// spellings it tends to be heard as. A plain value; the word-list store loads
// it, changes it through the operations below and writes it back.
//
// Text rules: a character is a user-perceived character (grapheme cluster)
// and every length counts those. The collapsed form of a text is its pieces
// between runs of white space joined with single spaces; the term key is the
// collapsed form lower-cased. Two terms, or two heard-as spellings, are the
// same when their term keys are canonically equivalent.
//
// Invariants kept by every operation and by decoding: each text is collapsed,
// non-empty and at most 100 characters; no two entries share a term key; at
// most 1000 entries; each heard-as list is absent or holds 1 to 20 accepted,
// collapsed spellings of distinct keys.
class WordList {
public:
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr std::size_t maximumLength = 100;
    static constexpr std::size_t maximumTerms = 1000;
    static constexpr std::size_t maximumHeardAs = 20;

    // The outcome of `add`.
    struct Added {
        std::string text;  // the stored (collapsed) text
        bool operator==(const Added&) const = default;
    };
    struct Duplicate {
        std::string existing;  // the stored text of the entry with the same key
        bool operator==(const Duplicate&) const = default;
    };
    using Empty = ListRefusals::Empty;
    using TooLong = ListRefusals::TooLong;
    using Full = ListRefusals::Full;
    using AddOutcome = std::variant<Added, Duplicate, Empty, TooLong, Full>;

    // What a heard-as change did. `added`, `unchanged` and `refused` hold the
    // caller's phrases collapsed; `removed` holds stored spellings; `phrases`
    // is the term's whole list afterwards.
    struct HeardAsChange {
        std::string term;
        std::vector<std::string> added;
        std::vector<std::string> removed;
        std::vector<std::string> unchanged;
        std::vector<std::string> refused;
        std::vector<std::string> phrases;
        bool operator==(const HeardAsChange&) const = default;
    };

    // Text helpers shared with the rest of the vocabulary.

    // The collapsed form; absent when nothing but white space is left.
    static std::optional<std::string> cleaned(std::string_view text);
    // The collapsed form lower-cased (full mapping, character by character)
    // and brought to NFC, so that equal keys mean the same term. The empty
    // string for a text that collapses to nothing.
    static std::string termKey(std::string_view text);
    // One word without the quotation marks, brackets and punctuation around
    // it; possibly the empty string.
    static std::string termWord(std::string_view word);
    // A term as the user typed it, its words stripped; absent when no letter
    // or number is left.
    static std::optional<std::string> typedTerm(std::string_view text);
    // Comma-separated spellings, collapsed, blanks dropped, order and
    // repeats kept.
    static std::vector<std::string> heardAsList(std::string_view text);
    // One collapsed term per non-blank line; CR LF, CR, LF, NEL, U+2028 and
    // U+2029 all end a line.
    static std::vector<std::string> lines(std::string_view text);
    // Whether `phrase` may serve as a heard-as spelling of `term`: not the
    // term itself, at most 100 characters, with a letter or number.
    static bool isHeardAs(std::string_view phrase, std::string_view term);

    // The empty list.
    WordList() = default;
    // A normalised list: entries that break a rule are dropped silently (the
    // first of two equal terms wins, spellings are re-checked).
    explicit WordList(const std::vector<WordListEntry>& entries);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const std::vector<WordListEntry>& entries() const noexcept { return entries_; }

    std::vector<std::string> terms() const;
    std::size_t count() const noexcept { return entries_.size(); }
    bool isEmpty() const noexcept { return entries_.empty(); }
    bool contains(std::string_view text) const;
    // The term's spellings (empty when it has none); absent for an unknown term.
    std::optional<std::vector<std::string>> heardAs(std::string_view term) const;
    // Every heard-as spelling as a correction from the spelling to its term:
    // entries in list order, each entry's spellings in stored order.
    std::vector<Correction> heardAsPairs() const;

    AddOutcome add(std::string_view text, const WordListSource& source, Date at);
    // Removes the entry with the text's term key and returns its stored text.
    std::optional<std::string> remove(std::string_view text);

    // Absent, with nothing changed, for a term that is not in the list.
    std::optional<HeardAsChange> addHeardAs(const std::vector<std::string>& phrases, std::string_view term);
    std::optional<HeardAsChange> removeHeardAs(const std::vector<std::string>& phrases, std::string_view term);
    std::optional<HeardAsChange> setHeardAs(const std::vector<std::string>& phrases, std::string_view term);

    // The schema versions and the entries, in order.
    bool operator==(const WordList& other) const;

private:
    WordListEntry* entryMatching(std::string_view text);
    const WordListEntry* entryMatching(std::string_view text) const;
    // Lets `edit` change the spellings of `term`'s entry (starting from the
    // stored ones) and fill in the change, then stores them; absent for a
    // blank term or one that is not in the list.
    std::optional<HeardAsChange> changeHeardAs(
        std::string_view term, const std::function<void(std::vector<std::string>&, HeardAsChange&)>& edit);

    std::int64_t schemaVersion_ = currentSchemaVersion;
    std::vector<WordListEntry> entries_;
    // The position in `entries_` of each entry's term key, so that finding a
    // term costs the same however long the list.
    std::unordered_map<std::string, std::size_t> positions_;
};

// {"entries": [...], "schemaVersion": 1}. Reading refuses a newer schema with
// AurenError::unavailable and normalises the entries it reads.
void to_json(nlohmann::json& j, const WordList& list);
void fromJSON(const JSONReader& reader, WordList& list);

}  // namespace auren
