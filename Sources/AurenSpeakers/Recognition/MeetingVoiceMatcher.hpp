#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatches.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceThresholds.hpp"

namespace auren {

// Voice matching among the speakers of one meeting, from the meeting's own
// turn embeddings only. Speakers linked to a person lend that person a voice
// on their track; from those voices come suggestions for speakers without a
// person and hints for single turns that sound like another person. Voices
// are compared only within one track. Pure: no files, no log, no errors.
namespace MeetingVoiceMatcher {

// `people`, when given, limits the persons that lend a voice (and so can be
// suggested or hinted) to those ids.
MeetingVoiceMatches match(const SpeakerProjection& projection, const std::map<std::string, TurnEmbedding>& embeddings,
                          const MeetingVoiceThresholds& thresholds,
                          const std::optional<std::set<std::string>>& people);

// A turn whose embedding may stand for its speaker's voice: it has a
// speaker, is not overlapped, split, cut by echo or excluded, and lasts at
// least two seconds.
bool usable(const ProjectedTurn& turn);

// A speaker a person may be suggested for: no person, no name the user
// gave, not named automatically and not a channel's speaker.
bool isCandidate(const ProjectedSpeaker& speaker);

}  // namespace MeetingVoiceMatcher

}  // namespace auren
