#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenCore/Speakers/LabelProvenance.hpp"

namespace auren {

// One speaker as every view of a meeting shows it, identified by `id`.
struct ProjectedSpeaker {
    // What a speaker is made from, written with designated initialisers:
    // ProjectedSpeaker({.id = "S1", .ordinal = 1, .name = "Ada", .label = "Ada"}).
    // Without `effectiveProfileID` the speaker's effective person is
    // `profileID`; without `memberIDs` it stands for itself alone.
    struct Parts {
        std::string id;
        std::int64_t ordinal = 0;
        std::string name;
        std::string label;
        std::optional<std::string> explicitName;
        std::optional<std::string> profileID;
        LabelProvenance provenance;
        bool isAutomatic = false;
        std::optional<SpeakerMatch> suggestion;
        std::vector<std::string> rejectedProfileIDs;
        std::vector<std::string> clusterIDs;
        double talkSeconds = 0;
        std::int64_t turnCount = 0;
        std::optional<std::string> effectiveProfileID;
        std::optional<std::vector<std::string>> memberIDs;
    };

    std::string id;  // a speaker of the run, or "user:..." for one the user made
    std::int64_t ordinal = 0;  // shown in the fallback name "Speaker <ordinal>"
    std::string name;          // the name to show
    std::string label;         // `name`, with " (auto)" when it comes from an automatic voice match
    std::optional<std::string> explicitName;  // the name the user typed
    std::optional<std::string> profileID;     // the person the user linked
    LabelProvenance provenance;               // where `name` comes from
    bool isAutomatic = false;                 // `name` comes from a likely voice match
    std::optional<std::string> effectiveProfileID;  // `profileID`, else the likely match's person
    std::optional<SpeakerMatch> suggestion;         // a possible match to offer
    std::vector<std::string> rejectedProfileIDs;    // persons the user said this is not
    std::vector<std::string> clusterIDs;
    double talkSeconds = 0;  // shown speech time
    std::int64_t turnCount = 0;  // shown turns
    // The speaker ids this entry stands for: its own, or every speaker
    // joined under one name with the representative first.
    std::vector<std::string> memberIDs;

    explicit ProjectedSpeaker(Parts parts);

    bool operator==(const ProjectedSpeaker&) const = default;
};

}  // namespace auren
