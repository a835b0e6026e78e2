// A review's suggestions of people for speakers and turns, from the
// recognition saved with the labels and the review's own voice matches, and
// the two relabelling commands it offers.

#include <algorithm>
#include <string>
#include <variant>

#include "AurenCore/Session/MeetingMode.hpp"
#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewRelabelArguments.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewShownTurns.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSuggestions.hpp"

namespace auren {

// Gives a copy, so the callers below can hold the speaker without pointing into the projection.
std::optional<ProjectedSpeaker> ReviewSuggestions::speaker(std::string_view speakerID) const {
    if (!reads_.projection) return std::nullopt;
    for (const ProjectedSpeaker& speaker : reads_.projection->speakers) {
        if (speaker.id == speakerID) return speaker;
    }
    return std::nullopt;
}

std::optional<std::string> ReviewSuggestions::automaticProfileID(std::string_view speakerID) const {
    const std::optional<ProjectedSpeaker> found = speaker(speakerID);
    if (!found || !found->isAutomatic) return std::nullopt;
    if (!reads_.snapshot.recognition) return std::nullopt;
    for (const SpeakerMatch& match : reads_.snapshot.recognition->matches) {
        // Matches are tried in their saved order, and one that fails a test is passed over instead
        // of ending the search. A rejected first match can therefore give way to a later likely
        // one.
        if (match.speakerID != found->id || match.tier != RecognitionTier::likely) continue;
        if (!reads_.profileNames.contains(match.profileID)) continue;
        const auto& rejected = found->rejectedProfileIDs;
        if (std::find(rejected.begin(), rejected.end(), match.profileID) != rejected.end()) continue;
        return match.profileID;
    }
    return std::nullopt;
}

std::optional<SpeakerMatch> ReviewSuggestions::suggestion(std::string_view speakerID) const {
    const std::optional<ProjectedSpeaker> found = speaker(speakerID);
    // An id that is not in the projection ends here, even if the voice matches hold a suggestion
    // under it; voiceSuggestion alone makes no such check.
    if (!found) return std::nullopt;
    if (const auto voice = voiceSuggestion(speakerID)) return voice->match();
    return found->suggestion;
}

std::optional<MeetingVoiceSuggestion> ReviewSuggestions::voiceSuggestion(std::string_view speakerID) const {
    if (!reads_.hasPeopleStore) return std::nullopt;
    return reads_.voiceMatches.suggestion(speakerID);
}

std::int64_t ReviewSuggestions::suggestionCount() const {
    if (!reads_.projection) return 0;
    std::int64_t count = 0;
    for (const ProjectedSpeaker& speaker : reads_.projection->speakers) {
        // A speaker with both kinds of suggestion counts once. Whether the suggested person is
        // still known is not tested here.
        if (speaker.suggestion || voiceSuggestion(speaker.id)) ++count;
    }
    return count;
}

std::optional<MeetingTurnHint> ReviewSuggestions::turnHint(std::string_view turnID) const {
    if (!reads_.hasPeopleStore) return std::nullopt;
    // The id of a turn from an optimistic split is first put into its saved form, as the hints are
    // looked up by exact id.
    const auto hint = reads_.voiceMatches.turnHints.find(ReviewShownTurns::resolvedTurnID(turnID, reads_.editIDMap));
    if (hint == reads_.voiceMatches.turnHints.end()) return std::nullopt;
    return hint->second;
}

const TrackDiarization* ReviewSuggestions::diarizedTrack() const {
    if (!reads_.snapshot.run) return nullptr;
    const TrackDiarization* only = nullptr;
    for (const TrackDiarization& track : reads_.snapshot.run->tracks) {
        if (!std::holds_alternative<TrackPolicy::Diarized>(track.policy.value)) continue;
        // A second diarized track ends the search with none, because there would be no telling
        // which one to relabel. The pointer returned leads into the snapshot and holds only as
        // long as that does.
        if (only) return nullptr;
        only = &track;
    }
    return only;
}

bool ReviewSuggestions::canFindMoreSpeakers() const {
    return diarizedTrack() && reads_.hasLauncher;
}

std::optional<std::int64_t> ReviewSuggestions::findMoreSpeakersMinimum() const {
    // The launcher is not asked about here, so a number can come back while canFindMoreSpeakers is
    // false.
    const TrackDiarization* track = diarizedTrack();
    if (!track) return std::nullopt;
    // A track with 3 clusters gives 4; one without clusters gives 1.
    return static_cast<std::int64_t>(track->clusters.size()) + 1;
}

bool ReviewSuggestions::canLabelMicrophoneSpeakers() const {
    // The test for a run has to come before the tracks are read below.
    if (!reads_.hasLauncher || reads_.snapshot.meeting.mode != MeetingMode::call || !reads_.snapshot.run) {
        return false;
    }
    return std::any_of(reads_.snapshot.run->tracks.begin(), reads_.snapshot.run->tracks.end(),
                       [](const TrackDiarization& track) {
                                              return track.track == "mic" &&
                                  std::holds_alternative<TrackPolicy::Channel>(track.policy.value);
                       });
}

std::optional<bool> ReviewSuggestions::othersInRoomFlag() const {
    return ReviewRelabelArguments::othersInRoom(reads_.snapshot.meeting.mode, reads_.snapshot.run);
}

std::optional<SpeakerProfile> ReviewSuggestions::person(std::string_view name) const {
    const std::optional<std::string> key = SameNameSpeakers::key(name);
    // Stopping here matters for the comparison below: two empty optionals are equal, so a blank
    // name would otherwise match a person whose display name has no key.
    if (!key) return std::nullopt;
    for (const SpeakerProfile& known : reads_.people) {
        if (SameNameSpeakers::key(known.displayName) == key) return known;
    }
    return std::nullopt;
}

std::vector<SpeakerEditAction> ReviewSuggestions::autoMergeActions() const {
    std::optional<std::string> beingNamed;
    // An empty std::function throws when called, hence the test. The name is asked for at this
    // moment, so the merge rules get the speaker being edited now.
    if (reads_.speakerBeingNamed) beingNamed = reads_.speakerBeingNamed();
    // Static so that both branches below are lasting vectors and the turns can be chosen without a
    // copy.
    static const std::vector<ProjectedTurn> noTurns;
    return ReviewSaveRules::autoMergeActions(reads_.voiceMatches.suggestions,
                                             reads_.projection ? reads_.projection->turns : noTurns, beingNamed);
}

MeetingVoiceThresholds ReviewSuggestions::voiceThresholds() const {
    const auto& run = reads_.snapshot.run;
    if (!reads_.calibration || !run || !run->engine) return MeetingVoiceThresholds::defaults();
    const EmbeddingModelID& model = run->engine->embeddingModel;
    // Thresholds measured on one model's embeddings do not carry over to another's, so both the id
    // and the revision must agree.
    if (reads_.calibration->model.id == model.id && reads_.calibration->model.revision == model.revision) {
        return MeetingVoiceThresholds::derived(reads_.calibration->thresholds, true);
    }
    return MeetingVoiceThresholds::defaults();
}

std::optional<std::string> ReviewSuggestions::voiceStatus() const {
    // Learning is tested first and hides the progress of a comparison that runs at the same time.
    if (reads_.syncing && reads_.learning && reads_.rememberVoices) return "Learning voices…";
    const auto* running = std::get_if<ReviewVoiceAnalysis::Running>(&reads_.voiceAnalysis.value);
    if (!running) return std::nullopt;
    if (running->total < 2) return "Comparing voices…";
    // `done` counts finished tracks, so one is added to name the track in work: 0 done of 3 reads
    // "1 of 3".
    return "Comparing voices (" + std::to_string(running->done + 1) + " of " + std::to_string(running->total) +
           ")…";
}

}  // namespace auren
