#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/People/VoiceprintSample.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren::VoiceProfileService {

// The inputs of a voice sample learned from a meeting: which of its speakers
// stand for a person, and whether an edit of its labels touches them. Read by
// the voice sample planning and by the speaker editor when it saves a change.

// The person `profileID` was merged into, followed along the merge chain;
// the chain stops before an id it has already visited.
std::string mergedOnwards(const std::string& profileID, const SpeakerProfileDatabase& database);

// The projection's speakers linked to the person, in speaker order: those
// linked to the person itself, and those the person's `sample` was learned
// from that are linked to a person no longer in the database who was merged
// (onwards) into this one.
std::vector<std::string> linkedSpeakers(const std::string& profileID, const std::optional<VoiceprintSample>& sample,
                                        const SpeakerProjection& projection, const SpeakerProfileDatabase& database);

// Whether an edit that turned `before` into `after` touches the inputs of a
// sample learned from the meeting `sessionID`. True (and logged, category
// "profiles") when the people store cannot be read; never throws.
bool samplesAffected(const SpeakerProjection& before, const SpeakerProjection& after, const std::string& sessionID,
                     const SpeakerProfileStore& store);

}  // namespace auren::VoiceProfileService
