/*
 * Keeps an ordered list of replacement rules and edits it by the normalized key of the heard
 * phrase. `add` and `replace` bring a rule to its stored form before they touch the list, so a
 * refused rule changes nothing. Lookup runs from the end, so where a list kept as stored holds a
 * key twice, the later entry counts. Decoding goes through `asStored` and skips these steps. An
 * optional map beside the list records what the review of a meeting taught, and equality covers
 * both.
 */
#include "AurenCore/Vocabulary/CorrectionList.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;

namespace {

// The same meetings with the same rules; identifiers compare as canonical
// equivalents, as all text here does.
bool sameTaught(const CorrectionList::TaughtMap& a, const CorrectionList::TaughtMap& b) {
    // The result points into the given map instead of copying its rules, so that map must outlive
    // it.
    const auto composedKeys = [](const CorrectionList::TaughtMap& map) {
        std::map<std::string, const std::vector<Correction>*> result;
        for (const auto& [meeting, rules] : map) result.emplace(Unicode::nfc(meeting), &rules);
        return result;
    };
    const auto left = composedKeys(a);
    const auto right = composedKeys(b);
    if (left.size() != right.size()) return false;
    // With composed keys both maps are in the same order and can be walked in step.
    return std::equal(left.begin(), left.end(), right.begin(),
                      [](const auto& x, const auto& y) { return x.first == y.first && *x.second == *y.second; });
}

}  // namespace

CorrectionList::CorrectionList(const std::vector<Correction>& entries) {
    for (const auto& correction : entries) add(correction);
}

CorrectionList CorrectionList::asStored(std::vector<Correction> entries, std::optional<TaughtMap> reviewTaught) {
    CorrectionList list;
    list.entries_ = std::move(entries);
    list.reviewTaught_ = std::move(reviewTaught);
    return list;
}

std::string CorrectionList::key(std::string_view phrase) { return normalized(Unicode::trimmedWhitespace(phrase)); }

std::string CorrectionList::normalized(std::string_view phrase) {
    // Composing comes last, so the key is in NFC whatever form the earlier steps leave.
    return Unicode::nfc(joined(Graphemes::splitAtWhitespace(Unicode::lowercased(phrase)), " "));
}

std::optional<std::string> CorrectionList::entryKey(const Correction& correction) {
    std::string result = normalized(correction.heard);
    if (result.empty()) return std::nullopt;
    return result;
}

std::optional<Correction> CorrectionList::storedCorrection(const Correction& correction) {
    Correction result{Unicode::trimmedWhitespace(correction.heard), Unicode::trimmedWhitespace(correction.meant)};
    if (result.heard.empty() || result.meant.empty()) return std::nullopt;
    // Compares the texts and not their keys, so "nasa" to "NASA" stays a usable rule.
    if (Correction::sameText(result.heard, result.meant)) return std::nullopt;
    return result;
}

void CorrectionList::removeEntries(std::string_view key, std::optional<std::size_t> except) {
    // The keys of entries are composed, so the wanted key must be too before the bytes are
    // compared. The copy also outlives the moves below.
    const std::string wanted = Unicode::nfc(key);
    std::vector<Correction> kept;
    kept.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // With no `except` the first test is true for every index, so no entry is spared.
        if (i != except && normalized(entries_[i].heard) == wanted) continue;
        kept.push_back(std::move(entries_[i]));
    }
    entries_ = std::move(kept);
}

void CorrectionList::add(const Correction& correction) {
    auto stored = storedCorrection(correction);
    if (!stored) return;
    // `stored` is a copy made before this call, so `correction` may refer to an entry of this very
    // list, which the removal would move away.
    removeEntries(normalized(stored->heard));
    entries_.push_back(std::move(*stored));
}

void CorrectionList::remove(const Correction& correction) {
    std::erase(entries_, correction);
}

std::optional<Correction> CorrectionList::entry(std::string_view forKey) const {
    const std::string wanted = Unicode::nfc(forKey);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // An entry without a key gives an absent optional, which equals no string, so even an
        // empty `forKey` does not find it.
        if (entryKey(*it) == wanted) return *it;
    }
    return std::nullopt;
}

void CorrectionList::set(const std::optional<Correction>& correction, std::string_view forKey) {
    // The removal does not wait for `add` to accept the rule: when `add` refuses it, the key is
    // left with no entry.
    removeEntries(forKey);
    if (correction) add(*correction);
}

bool CorrectionList::replace(const Correction& old, const Correction& replacement) {
    auto stored = storedCorrection(replacement);
    if (!stored) return false;
    const auto found = std::find(entries_.begin(), entries_.end(), old);
    if (found == entries_.end()) {
        add(*stored);
        return true;
    }
    // Kept as an index because `removeEntries` needs one to spare the new rule, which by then has
    // the key being removed.
    const auto position = static_cast<std::size_t>(found - entries_.begin());
    // Taken before the move below empties `stored`.
    const std::string newKey = normalized(stored->heard);
    *found = std::move(*stored);
    // In [a→1, b→2, c→3], replacing b→2 by A→9 first gives [a→1, A→9, c→3]; position 1 is spared
    // and a→1 goes, which leaves [A→9, c→3].
    removeEntries(newKey, position);
    return true;
}

std::vector<Correction> CorrectionList::conflicts(const Correction& replacing, const Correction& with) const {
    std::vector<Correction> result;
    const std::string newKey = key(with.heard);
    // `replace` refuses a rule with a blank heard phrase, so it would push nothing out.
    if (newKey.empty()) return result;
    for (const auto& correction : entries_) {
        if (!(correction == replacing) && normalized(correction.heard) == newKey) result.push_back(correction);
    }
    return result;
}

std::vector<Correction> CorrectionList::taught(std::string_view byMeeting) const {
    if (!reviewTaught_) return {};
    if (const auto exact = reviewTaught_->find(std::string(byMeeting)); exact != reviewTaught_->end())
        return exact->second;
    // The lookup above compares bytes; this slower walk finds an identifier stored in another
    // Unicode composition.
    for (const auto& [meeting, rules] : *reviewTaught_) {
        if (Correction::sameText(meeting, byMeeting)) return rules;
    }
    return {};
}

bool CorrectionList::operator==(const CorrectionList& other) const {
    if (entries_ != other.entries_) return false;
    // An absent map and an empty one are different values, as they are in the JSON.
    if (reviewTaught_.has_value() != other.reviewTaught_.has_value()) return false;
    return !reviewTaught_ || sameTaught(*reviewTaught_, *other.reviewTaught_);
}

void to_json(json& j, const CorrectionList& value) {
    j = json::object();
    j["entries"] = value.entries();
    AurenJSON::encodeIfPresent(j, "reviewTaught", value.reviewTaught());
}

void fromJSON(const JSONReader& reader, CorrectionList& value) {
    auto entries = reader.required<std::vector<Correction>>("entries");
    auto reviewTaught = reader.optional<CorrectionList::TaughtMap>("reviewTaught");
    // Assigned after both members are read, so a throw from either read leaves `value` as it was.
    // The public constructor would not do here: it trims, drops and reorders rules.
    value = CorrectionList::asStored(std::move(entries), std::move(reviewTaught));
}

}  // namespace auren
