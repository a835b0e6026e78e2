#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/WordRef.hpp"

namespace auren {

// What one speaker edit asks for. Coded as an object with exactly one key
// naming the case, whose value holds the case's values:
//   {"rename": {"name": "Ada", "speakerID": "S1"}}
//   {"splitTurn": {"at": {"segmentID": "seg", "word": 3}, "turnID": "T2"}}
// Absent optional values are omitted. The effects are applied when the edits
// are replayed over a run, not here.
struct SpeakerEditAction {
    // Show the speaker under `name`; without a name, drop earlier names.
    struct Rename {
        std::string speakerID;
        std::optional<std::string> name;
        bool operator==(const Rename&) const = default;
    };
    // Tie the speaker to a known person.
    struct LinkProfile {
        std::string speakerID;
        std::string profileID;
        bool operator==(const LinkProfile&) const = default;
    };
    // Record that the speaker is not that person.
    struct RejectProfile {
        std::string speakerID;
        std::string profileID;
        bool operator==(const RejectProfile&) const = default;
    };
    // Speaker `from` goes into speaker `into`.
    struct Merge {
        std::string from;
        std::string into;
        bool operator==(const Merge&) const = default;
    };
    // Give the turns to `to`, or to nobody.
    struct ReassignTurns {
        std::vector<std::string> turnIDs;
        std::optional<std::string> to;
        bool operator==(const ReassignTurns&) const = default;
    };
    // Cut the turn so that a new turn begins at word `at`.
    struct SplitTurn {
        std::string turnID;
        WordRef at;
        bool operator==(const SplitTurn&) const = default;
    };
    // Create a speaker ("user:" plus a UUID) and give it the turns.
    struct NewSpeaker {
        std::string speakerID;
        std::optional<std::string> name;
        std::vector<std::string> turnIDs;
        bool operator==(const NewSpeaker&) const = default;
    };
    // Keep the turns out of voice learning.
    struct ExcludeFromEnrollment {
        std::vector<std::string> turnIDs;
        bool operator==(const ExcludeFromEnrollment&) const = default;
    };
    // Take the edit with id `editID` out of effect.
    struct Revert {
        std::string editID;
        bool operator==(const Revert&) const = default;
    };

    std::variant<Rename, LinkProfile, RejectProfile, Merge, ReassignTurns, SplitTurn, NewSpeaker,
                 ExcludeFromEnrollment, Revert>
        value;

    bool operator==(const SpeakerEditAction&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerEditAction& value);
void fromJSON(const JSONReader& reader, SpeakerEditAction& value);

}  // namespace auren
