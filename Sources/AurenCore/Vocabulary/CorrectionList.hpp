#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"

namespace auren {

// The user's replacement rules, a plain value. Rules are compared by the key
// of their heard phrase (lower-cased, white space collapsed), never by the
// raw text. The editing operations keep these rules for the keys they touch:
//   - heard and meant carry no white space at their ends and are not empty;
//   - heard differs from meant (a change of letter case alone is allowed);
//   - no two entries share a key, and a key added again moves to the end.
// A list read from a file is kept exactly as stored, so it may break them.
// No operation throws; refusals show only in results.
class CorrectionList {
public:
    // Per meeting identifier, the rules that the review of that meeting taught.
    using TaughtMap = std::map<std::string, std::vector<Correction>>;

    CorrectionList() = default;

    // `add` of each rule in order, starting from an empty list:
    // [a→1, b→2, A→3] becomes [b→2, A→3].
    explicit CorrectionList(const std::vector<Correction>& entries);

    // The list exactly as given, unchecked: the form a decoded file takes.
    static CorrectionList asStored(std::vector<Correction> entries, std::optional<TaughtMap> reviewTaught = {});

    const std::vector<Correction>& entries() const noexcept { return entries_; }
    const std::optional<TaughtMap>& reviewTaught() const noexcept { return reviewTaught_; }

    // The key of a phrase a caller gives: trimmed, then `normalized`.
    // "  New   York " has the key "new york".
    static std::string key(std::string_view phrase);

    // Lower-cased scalar by scalar, split into runs of non-white-space
    // characters and joined with single spaces. Keys come out in composed
    // form (NFC), so equal keys are equal byte for byte.
    static std::string normalized(std::string_view phrase);

    // The key of a stored rule, `normalized(heard)`; absent when it is empty.
    // A rule without a key stands for no phrase: it is never found, listed or
    // matched (a list decoded from a file may hold one).
    static std::optional<std::string> entryKey(const Correction& correction);

    // The form a rule takes in the list: both texts trimmed; absent when
    // either is then empty or the two are equal.
    static std::optional<Correction> storedCorrection(const Correction& correction);

    // Adds the rule, in place of every entry of its key, at the end of the
    // list. An unusable rule is ignored.
    void add(const Correction& correction);

    // Removes every entry equal to `correction` in both fields; entries that
    // differ only in letter case or spacing stay.
    void remove(const Correction& correction);

    // The last entry whose key equals `key` (pass the output of `key()`).
    std::optional<Correction> entry(std::string_view forKey) const;

    // Removes every entry of the key, then adds `correction` when given. A
    // rule whose heard phrase has another key lands under its own key.
    void set(const std::optional<Correction>& correction, std::string_view forKey);

    // Puts `replacement` where the first entry equal to `old` stands and drops
    // the other entries of the new key; appends it when `old` is not in the
    // list. False, with nothing changed, when the replacement is unusable.
    bool replace(const Correction& old, const Correction& replacement);

    // The other rules that `replace(old, replacement)` would drop, in order.
    std::vector<Correction> conflicts(const Correction& replacing, const Correction& with) const;

    // The rules the review of `meeting` taught; empty when there are none.
    std::vector<Correction> taught(std::string_view byMeeting) const;

    // ---- Matching and applying ----------------------------------------------
    // Heard phrases are found as whole words, whatever their case and
    // spacing: a match neither follows nor precedes a letter, a number or an
    // apostrophe (straight or typographic), and any run of white space in the
    // text separates the words of a phrase. The longest phrase wins where two
    // start at the same place, then the earlier rule.

    // One place where a rule applies.
    struct Match {
        UTF16Range range;       // where the heard phrase stands, in UTF-16 units
        std::string heard;      // the text found there, as written
        std::string meant;      // the replacement, after the capital rule
        Correction correction;  // the rule as stored
        bool operator==(const Match&) const = default;
    };

    struct Applied {
        std::string text;
        std::size_t count = 0;  // replacements made, also those that change nothing
        bool operator==(const Applied&) const = default;
    };

    // The places where rules apply, in text order, never overlapping. Where
    // several entries share a key the last one applies. Capital rule: when the
    // found text starts with a capital, and both the rule's heard and meant
    // start in lower case, the meant text's first character is upper-cased.
    std::vector<Match> matches(std::string_view in) const;
    Applied applyCounting(std::string_view to) const;
    std::string apply(std::string_view to) const;

    // For text that is still growing: the corrected text without a trailing
    // run of words that begins a heard phrase of two or more words (compared
    // lower-cased, punctuation included), trimmed of spaces and tabs. A whole
    // phrase is never held back.
    std::string applyWithholdingPartialMatch(std::string_view to) const;

    // The content words of the meant texts (heard texts give nothing), one per
    // lower-cased form, in order of first appearance, each written as the
    // first of its spellings that holds a capital. `vocabulary` takes content
    // words for no particular language; `vocabularyForLanguages` with no
    // languages does the same, else accepts a word that is content in any.
    std::vector<std::string> vocabulary(std::optional<std::string_view> language = std::nullopt) const;
    std::vector<std::string> vocabularyForLanguages(const std::vector<std::string>& languages) const;
    std::vector<std::string> vocabulary(const std::function<bool(const std::string&)>& keeping) const;

    // ---- Learning ------------------------------------------------------------

    // Whether a token is an ordinary dictionary word (the caller asks the
    // spell checker about the lower-cased word).
    using DictionaryWordTest = std::function<bool(const std::string&)>;

    struct Learned {
        std::vector<Correction> learned;
        // Single dictionary words replaced with no neighbouring word to give
        // context: offered to the user instead of learned.
        std::vector<Correction> declined;
        bool operator==(const Learned&) const = default;
    };

    struct LearningReconciliation {
        std::vector<Correction> owned;      // rules this reconciliation put in and that stayed
        std::vector<Correction> displaced;  // rules a new rule of the same key replaced
        bool operator==(const LearningReconciliation&) const = default;
    };

    // The most tokens either text may have to be compared, and the most
    // tokens on either side of one change that may become a rule.
    static constexpr std::size_t maximumLearningTokens = 2000;
    static constexpr std::size_t maximumHunkTokens = 6;

    // The rules a correction of `original` into `corrected` teaches. Tokens
    // are runs of letters, numbers and apostrophes, or single other marks;
    // each changed stretch of at most 6 tokens on both sides, with a word on
    // both sides, becomes a rule cut from the texts as written. A single
    // dictionary word takes its right (else left) neighbouring word along,
    // or is declined when it has none.
    static Learned learnReportingDeclined(std::string_view original, std::string_view corrected,
                                          const DictionaryWordTest& isDictionaryWord);
    static std::vector<Correction> learn(std::string_view original, std::string_view corrected,
                                         const DictionaryWordTest& isDictionaryWord);

    // Rules taught by the review of `meeting` replace what that meeting
    // taught before, and never a rule it did not teach; records them for the
    // meeting. Returns the rules that took effect.
    std::vector<Correction> learnFromReview(const std::vector<Correction>& rules, std::string_view meeting);
    std::vector<Correction> learnReplacingTaught(const std::vector<Correction>& rules,
                                                 const std::vector<Correction>& taught);
    // Adds each rule only where the list has none for its phrase.
    std::vector<Correction> learnKeepingExisting(const std::vector<Correction>& rules);
    // A source withdraws its `earlier` rules, `protected` rules are restored
    // where their key went missing, then `learned` rules are added; reports
    // the rules the source now owns and those it pushed out.
    LearningReconciliation reconcileLearned(const std::vector<Correction>& earlier,
                                            const std::vector<Correction>& preserving,
                                            const std::vector<Correction>& learned);

    // Entries equal in order; reviewTaught both absent or equal as maps.
    bool operator==(const CorrectionList& other) const;

private:
    // Removes every entry whose key is `key`, keeping the order of the rest;
    // `except`, when given, is the index of an entry that stays.
    void removeEntries(std::string_view key, std::optional<std::size_t> except = std::nullopt);

    std::vector<Correction> entries_;
    std::optional<TaughtMap> reviewTaught_;
};

// {"entries": [...], "reviewTaught": {...}}; "reviewTaught" only when present.
// Reading keeps the values exactly as stored (see `asStored`).
void to_json(nlohmann::json& j, const CorrectionList& value);
void fromJSON(const JSONReader& reader, CorrectionList& value);

}  // namespace auren
