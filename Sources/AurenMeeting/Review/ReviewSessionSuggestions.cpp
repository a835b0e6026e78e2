// ReviewSession's suggestions of people for speakers and turns, from the
// recognition saved with the labels and the review's own voice matches, and
// the two relabelling commands it offers.

#include <algorithm>
#include <string>
#include <variant>

#include "AurenCore/Session/MeetingMode.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"

namespace auren {

// Suggestions come from two places: the recognition saved in the snapshot and the live voice
// matches, which count only while profiles are present. Voice matches win over the suggestion
// stored on the projected speaker, and suggestionCount follows both sources. The relabelling
// questions read the run's track policies instead, and both need maintenance to be present. The
// methods here only read state, on the main thread.
std::optional<std::string> ReviewSession::automaticProfileID(std::string_view speakerID) const {
    requireMainThread();
    const std::optional<ProjectedSpeaker> found = shown().speaker(speakerID);
    if (!found || !found->isAutomatic) return std::nullopt;
    if (!state_.snapshot.recognition) return std::nullopt;
    for (const SpeakerMatch& match : state_.snapshot.recognition->matches) {
        requireMainThread();
        // Matches are tried in saved order, and the first likely one whose profile still has a
        // name and was not rejected for this speaker is returned. The comparison uses the id of
        // the speaker found, not the one passed in.
        if (match.speakerID != found->id || match.tier != RecognitionTier::likely) continue;
        if (!state_.profileNames.contains(match.profileID)) continue;
        const auto& rejected = found->rejectedProfileIDs;
        if (std::find(rejected.begin(), rejected.end(), match.profileID) != rejected.end()) continue;
        return match.profileID;
    }
    return std::nullopt;
}

std::optional<SpeakerMatch> ReviewSession::suggestion(std::string_view speakerID) const {
    requireMainThread();
    const std::optional<ProjectedSpeaker> found = shown().speaker(speakerID);
    if (!found) return std::nullopt;
    // A voice match replaces the stored suggestion outright; the two are not compared by strength.
    if (const auto voice = voiceSuggestion(speakerID)) return voice->match();
    return found->suggestion;
}

std::optional<MeetingVoiceSuggestion> ReviewSession::voiceSuggestion(std::string_view speakerID) const {
    requireMainThread();
    if (!state_.profiles) return std::nullopt;
    return state_.voiceMatches.suggestion(speakerID);
}

std::int64_t ReviewSession::suggestionCount() const {
    requireMainThread();
    if (!state_.projection) return 0;
    std::int64_t count = 0;
    for (const ProjectedSpeaker& speaker : state_.projection->speakers) {
        requireMainThread();
        // A speaker with both a stored suggestion and a voice match still counts once.
        if (speaker.suggestion || voiceSuggestion(speaker.id)) ++count;
    }
    return count;
}

std::optional<MeetingTurnHint> ReviewSession::turnHint(std::string_view turnID) const {
    requireMainThread();
    if (!state_.profiles) return std::nullopt;
    // The id is resolved before the lookup, so a turn id from an optimistic split finds the hint
    // kept under its saved id.
    const auto hint = state_.voiceMatches.turnHints.find(shown().resolvedTurnID(turnID));
    if (hint == state_.voiceMatches.turnHints.end()) return std::nullopt;
    return hint->second;
}

// Gives the diarized track only when there is exactly one; with two the choice would be ambiguous,
// so the answer is null, as it is with none. The pointer leads into the snapshot's run and must
// not be kept once the snapshot is replaced.
const TrackDiarization* ReviewSession::diarizedTrack() const {
    requireMainThread();
    if (!state_.snapshot.run) return nullptr;
    const TrackDiarization* only = nullptr;
    for (const TrackDiarization& track : state_.snapshot.run->tracks) {
        requireMainThread();
        if (!std::holds_alternative<TrackPolicy::Diarized>(track.policy.value)) continue;
        if (only) return nullptr;
        only = &track;
    }
    return only;
}

bool ReviewSession::canFindMoreSpeakers() const {
    requireMainThread();
    return diarizedTrack() && state_.maintenance;
}

std::optional<std::int64_t> ReviewSession::findMoreSpeakersMinimum() const {
    requireMainThread();
    const TrackDiarization* track = diarizedTrack();
    if (!track) return std::nullopt;
    // One more than the clusters already found: a track with 3 clusters gives 4.
    return static_cast<std::int64_t>(track->clusters.size()) + 1;
}

// Needs a call with a run in which the "mic" track was labelled by channel; a microphone track
// that is already diarized does not qualify.
bool ReviewSession::canLabelMicrophoneSpeakers() const {
    requireMainThread();
    if (!state_.maintenance || state_.snapshot.meeting.mode != MeetingMode::call || !state_.snapshot.run) {
        return false;
    }
    return std::any_of(state_.snapshot.run->tracks.begin(), state_.snapshot.run->tracks.end(),
                       [this](const TrackDiarization& track) {
                           requireMainThread();
                           return track.track == "mic" &&
                                  std::holds_alternative<TrackPolicy::Channel>(track.policy.value);
                       });
}

}  // namespace auren
