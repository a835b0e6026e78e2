#pragma once

#include <optional>
#include <string>

#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

// A meeting as one voice sample sync sees it: its speaker labels loaded
// between two equal readings of the stamps a save checks again. Only in
// memory.
struct SampleSyncSnapshot {
    // The speaker generation (SessionSpeakerStore::generation); absent without a head run.
    std::optional<std::string> generation;
    // The echo stamp (MeetingPeopleCache::echoStamp).
    std::string echoStamp;
    // Loaded with no profile names and with recognition applied.
    SpeakerSessionSnapshot snapshot;
};

}  // namespace auren
