#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewReading.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatches.hpp"  // with its suggestions and turn hints
#include "AurenSpeakers/Recognition/MeetingVoiceThresholds.hpp"

namespace auren {

// The people a review suggests for its speakers and turns, from the
// recognition saved with the labels and its own voice matches, the two
// relabelling commands it offers, the known person of a typed name, the
// automatic merge its voice matches ask for and its voice status line. A view of the review as it is when made:
// the review makes one on its main executor with what it reads; it is used
// there at once and never kept.
class ReviewSuggestions {
public:
    // What it reads of the review.
    struct Reads {
        const SpeakerSessionSnapshot& snapshot;              // the read model last adopted
        const std::optional<SpeakerProjection>& projection;  // what the window shows
        // Optimistic split id -> saved edit id.
        const std::map<std::string, std::string>& editIDMap;
        const std::map<std::string, std::string>& profileNames;  // person id -> name
        const MeetingVoiceMatches& voiceMatches;
        bool hasPeopleStore = false;
        bool hasLauncher = false;  // a maintenance launcher to relabel with
        const std::vector<SpeakerProfile>& people;  // in display order
        // The speaker whose name the window is editing; none: none.
        const std::function<std::optional<std::string>()>& speakerBeingNamed;
        const std::optional<ReviewReading::Calibration>& calibration;  // the loaded calibration
        const ReviewVoiceAnalysis& voiceAnalysis;
        bool rememberVoices = false;  // the people store's setting as last read
        // A voice-sample sync runs, and it learns someone's voice.
        bool syncing = false;
        bool learning = false;
    };

    explicit ReviewSuggestions(Reads reads) : reads_(reads) {}

    // The person automatic recognition named the speaker after: the first
    // likely saved match of it to a person still known and not rejected for
    // it, while its name is such an automatic match.
    std::optional<std::string> automaticProfileID(std::string_view speakerID) const;
    // The person to offer for a speaker of the projection: with a people
    // store, the voice analysis's suggestion (as a possible match); else the
    // projection's own suggestion.
    std::optional<SpeakerMatch> suggestion(std::string_view speakerID) const;
    // The voice analysis's suggestion under the id; none without a people store.
    std::optional<MeetingVoiceSuggestion> voiceSuggestion(std::string_view speakerID) const;
    // The speakers of the projection that have a suggestion.
    std::int64_t suggestionCount() const;
    // The hint under the resolved turn id; none without a people store.
    std::optional<MeetingTurnHint> turnHint(std::string_view turnID) const;
    // Find More Speakers: offered with a maintenance launcher when exactly
    // one track of the run was split into speakers; it asks for one speaker
    // more than that track's clusters.
    bool canFindMoreSpeakers() const;
    std::optional<std::int64_t> findMoreSpeakersMinimum() const;
    // Labelling the microphone's speakers: offered with a maintenance
    // launcher for a call whose run took its "mic" track as one speaker.
    bool canLabelMicrophoneSpeakers() const;
    // The microphone choice a relabel keeps (ReviewRelabelArguments::othersInRoom
    // of the shown snapshot).
    std::optional<bool> othersInRoomFlag() const;

    // The first person of the known people whose display name has the
    // name's same-name key; none for a blank name.
    std::optional<SpeakerProfile> person(std::string_view name) const;
    // The automatic merge's actions (ReviewSaveRules::autoMergeActions over
    // the voice matches, the shown turns and the speaker being named).
    std::vector<SpeakerEditAction> autoMergeActions() const;
    // The thresholds of voice matching: derived from the calibration when it
    // was made for the run's embedding model (id and revision), else the
    // defaults.
    MeetingVoiceThresholds voiceThresholds() const;
    // The line under the turn list: "Learning voices…" while a sync that
    // learns someone's voice runs and voices are remembered; else, while a
    // pass runs, "Comparing voices…" (one track) or "Comparing voices (<n>
    // of <total>)…" for the track worked on; else none.
    std::optional<std::string> voiceStatus() const;

private:
    // The first speaker of the projection with this id.
    std::optional<ProjectedSpeaker> speaker(std::string_view speakerID) const;
    // The one track of the snapshot's run that was split into speakers;
    // none without a run or with no or several such tracks.
    const TrackDiarization* diarizedTrack() const;

    Reads reads_;
};

}  // namespace auren
