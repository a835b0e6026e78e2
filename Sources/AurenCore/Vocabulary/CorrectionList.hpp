#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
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
