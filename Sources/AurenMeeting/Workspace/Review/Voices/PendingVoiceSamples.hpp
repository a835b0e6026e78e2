#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// Voice samples a review still owed the people store when it stopped, kept
// in the user's defaults per session so that the next review of the meeting,
// possibly in another run of the app, takes the work over.
//
// Stored under `key` as a data value (a JSON string holding compact JSON
// text): one object, session ID to entry, each entry {"enroll": {person ID:
// epoch}, "problem": sentence (only when present)}. The key is absent when
// no session has an entry.
//
// Reading never fails: a missing or unreadable record is empty. Every
// change is one locked read-change-write of the key, so that writers in
// other processes lose nothing; a change that cannot be written (a damaged
// defaults file, a problem text that is not UTF-8) throws and changes
// nothing.
struct PendingVoiceSamples {
    static constexpr std::string_view key = "meeting.voiceSamplesPending";

    struct Entry {
        // Person ID (a profile of the people store) to the epoch of that
        // person's owed enrolment request.
        std::map<std::string, std::int64_t> enroll;
        // Why the sync was left unfinished; absent when the review simply
        // closed with samples still owed.
        std::optional<std::string> problem;

        bool operator==(const Entry&) const = default;
    };

    UserDefaults defaults;

    // Every session's entry, by session ID.
    std::map<std::string, Entry> entries() const;
    std::optional<Entry> entry(const std::string& sessionID) const;

    // Sets the entry of a session; an entry equal to the stored one writes
    // nothing. A record that did not read is replaced by one holding only
    // this session.
    void mark(const std::string& sessionID, const Entry& entry) const;
    // Removes the entry of a session, and the key with the last entry;
    // writes nothing when the session has none.
    void clear(const std::string& sessionID) const;
};

void to_json(nlohmann::json& j, const PendingVoiceSamples::Entry& entry);
void fromJSON(const JSONReader& reader, PendingVoiceSamples::Entry& out);

}  // namespace auren
