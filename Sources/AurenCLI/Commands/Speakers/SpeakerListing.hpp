#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/LabelProvenance.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"

namespace auren {

// The document `murmel speakers list --json` prints (schema version 1): one
// meeting's current speaker labels as the speaker commands see them, the
// user's edits replayed. A read-only view for other programs; the tool writes
// it and never reads it back. JSON keys are the field names; optional fields
// are left out when absent, never written as null.
struct SpeakerListing {
    struct SessionInfo {
        std::string id;    // the manifest's session ID
        std::string name;  // the meeting's name when it is not blank, else the manifest's
        bool operator==(const SessionInfo&) const = default;
    };
    // An edit that no longer applies, and why, as the labels word it.
    struct Stale {
        std::string editID;
        std::string reason;
        bool operator==(const Stale&) const = default;
    };
    // The edit journal's state.
    struct Edits {
        std::int64_t applied = 0;    // journaled edits in effect
        std::int64_t reverted = 0;   // edits taken back by undo
        std::vector<Stale> stale;    // in journal order
        std::int64_t otherRuns = 0;  // edits made on another labelling run of the meeting
        std::int64_t unreadable = 0; // lines that could not be read and were skipped
        bool tornTail = false;       // the last line was cut off while it was written
        bool operator==(const Edits&) const = default;
    };
    // A possible voice match that is offered, not applied.
    struct Suggestion {
        std::string profileID;
        std::string profileName;
        double distance = 0;  // smaller is closer
        bool operator==(const Suggestion&) const = default;
    };
    // A shown speaker, field by field (its effective person and member IDs aside).
    struct Speaker {
        std::string id;
        std::int64_t ordinal = 0;
        std::string name;
        std::string label;  // the name, with " (auto)" when an automatic voice match gave it
        std::optional<std::string> explicitName;
        std::optional<std::string> profileID;  // the person the user linked, not a voice match
        LabelProvenance provenance;
        bool automatic = false;
        std::optional<Suggestion> suggestion;
        std::vector<std::string> rejectedProfileIDs;
        std::vector<std::string> clusterIDs;
        double talkSeconds = 0;
        std::int64_t turnCount = 0;
        bool operator==(const Speaker&) const = default;
    };
    // A turn of the labels, with its speaker's label and its whole text.
    struct Turn {
        std::string id;
        std::string track;  // "mic" or "system"
        double start = 0;
        double end = 0;
        std::optional<std::string> speakerID;
        // The listed speaker's label; the speaker ID itself when no listed
        // speaker has it; "Unknown speaker" without a speaker.
        std::string label;
        double score = 0;
        bool overlap = false;
        bool uncertain = false;
        bool reassigned = false;
        bool modified = false;
        bool excludedFromEnrollment = false;
        std::string text;  // line breaks kept, not shortened
        bool operator==(const Turn&) const = default;
    };

    std::int64_t schemaVersion = 1;
    SessionInfo session;
    std::string runID;
    std::string transcriptID;  // the revision the run labels
    bool transcriptChanged = false;
    std::optional<std::string> engine;  // "<engine> <engine version>" of the run, when it says
    Edits edits;
    std::vector<Speaker> speakers;  // in the labels' order
    std::optional<std::vector<Turn>> turns;  // only when asked for; then every turn, maybe none

    SpeakerListing() = default;
    // The document of the loaded meeting: its view's speakers and, with
    // `includeTurns`, its turns with their texts in the snapshot's
    // transcript. Cannot fail.
    SpeakerListing(const LoadedSpeakers& loaded, bool includeTurns);

    bool operator==(const SpeakerListing&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerListing& value);
void to_json(nlohmann::json& j, const SpeakerListing::SessionInfo& value);
void to_json(nlohmann::json& j, const SpeakerListing::Edits& value);
void to_json(nlohmann::json& j, const SpeakerListing::Stale& value);
void to_json(nlohmann::json& j, const SpeakerListing::Speaker& value);
void to_json(nlohmann::json& j, const SpeakerListing::Suggestion& value);
void to_json(nlohmann::json& j, const SpeakerListing::Turn& value);

}  // namespace auren
