/*
 * Keeps the unfinished voice samples of all sessions as one JSON text under a single defaults key.
 * Reading decodes the whole record; `mark` and `clear` decode, change and encode it again inside
 * one update of the key.
 */
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

namespace {

using Entries = std::map<std::string, PendingVoiceSamples::Entry>;

// The record a stored value holds; empty when there is none or it does not
// read whole (one bad entry spoils it all).
Entries voiceSampleEntriesIn(const std::optional<json>& stored) {
    // A value of another type than string is treated like a missing record.
    if (!stored || !stored->is_string()) return {};
    return AurenJSON::decodeIfValid<Entries>(stored->get_ref<const std::string&>()).value_or(Entries{});
}

// The stored value of a record: absent when it is empty.
std::optional<json> storedVoiceSamples(const Entries& entries) {
    // No value at all, rather than an empty object, is what makes the key disappear with its last
    // entry.
    if (entries.empty()) return std::nullopt;
    return json(AurenJSON::encode(json(entries), false));
}

}  // namespace

// One field table serves both directions, so writing and reading cannot drift apart.
constexpr auto pendingVoiceSampleFields = AUREN_JSON_FIELDS(PendingVoiceSamples::Entry, enroll, problem);

void to_json(json& j, const PendingVoiceSamples::Entry& entry) {
    JSONFields::encode(j, entry, pendingVoiceSampleFields);
}

void fromJSON(const JSONReader& reader, PendingVoiceSamples::Entry& out) {
    JSONFields::decode(reader, out, pendingVoiceSampleFields);
}

std::map<std::string, PendingVoiceSamples::Entry> PendingVoiceSamples::entries() const {
    return voiceSampleEntriesIn(defaults.value(key));
}

std::optional<PendingVoiceSamples::Entry> PendingVoiceSamples::entry(const std::string& sessionID) const {
    auto all = entries();
    const auto found = all.find(sessionID);
    if (found == all.end()) return std::nullopt;
    // Moves out of `all`, a local copy, so the stored record is untouched.
    return std::move(found->second);
}

void PendingVoiceSamples::mark(const std::string& sessionID, const Entry& entry) const {
    // Works on the value handed in, not on `entries()`, so that a change by another process
    // between reading and writing is not lost.
    defaults.update(key, [&](std::optional<json> stored) -> std::optional<json> {
        Entries all = voiceSampleEntriesIn(stored);
        const auto found = all.find(sessionID);
        if (found != all.end() && found->second == entry) return stored;
        all[sessionID] = entry;
        return storedVoiceSamples(all);
    });
}

void PendingVoiceSamples::clear(const std::string& sessionID) const {
    defaults.update(key, [&](std::optional<json> stored) -> std::optional<json> {
        Entries all = voiceSampleEntriesIn(stored);
        // An unreadable record decodes as empty, so nothing is erased and it is handed back as it
        // was; `mark` would replace it.
        if (all.erase(sessionID) == 0) return stored;
        return storedVoiceSamples(all);
    });
}

}  // namespace auren
