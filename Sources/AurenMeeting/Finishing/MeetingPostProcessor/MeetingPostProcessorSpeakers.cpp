// MeetingPostProcessor::labelSpeakers: whether a meeting's speakers can and
// should be labelled now, and the way through render, echo and diarize to
// the alignment step.

#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"

namespace auren {

namespace {

// Built once on first use; the returned reference stays valid for later calls. Lists the stages
// that are skipped together when labelling ends before rendering.
const std::vector<PostProcessingStage>& labelSpeakersLaterStages() {
    static const std::vector<PostProcessingStage> stages{PostProcessingStage::render, PostProcessingStage::diarize,
                                                         PostProcessingStage::align};
    return stages;
}

constexpr const char* labelSpeakersEditedText =
    "Speaker labels were edited; relabel with --force (names carry over).";
constexpr const char* labelSpeakersNoModelsText =
    "Speaker models are not installed. Run murmel setup --speakers to install them.";
constexpr const char* labelSpeakersByTrackText =
    "Speaker models are not installed, so each track was labelled as one speaker. Run murmel setup --speakers to "
    "tell voices apart.";
constexpr const char* labelSpeakersAudioDeletedText =
    "The recording's audio was deleted, so speakers can't be labelled.";

// The description of the error being handled; rethrows a cancellation.
std::string labelSpeakersFailure() {
    // Call it only from a catch block. A cancellation passes through to the caller of
    // labelSpeakers instead of becoming the text of a problem.
    const std::exception_ptr error = std::current_exception();
    if (isCancellation(error)) std::rethrow_exception(error);
    return errorDescription(error);
}

// Render, echo check, diarize and the alignment step for the tracks the
// diarizer labels; a failed stage skips the later ones and keeps the labels
// the session had.
SpeakerResult labelSpeakersDiarizing(const MeetingPostProcessor& processor, const std::vector<std::string>& tracks,
                                     const MeetingPostProcessor::LabellingRun& run,
                                     MeetingPostProcessor::LabelledTracks labelled, SpeakerResult result,
                                     std::stop_token stop) {
    const std::filesystem::path& session = run.session;
    const SessionManifest& manifest = run.manifest;
    StageRecorder& recorder = run.recorder;
    // Marks the given stages as skipped and points the result at the run the session already had,
    // or at none if there is no usable one. Values set on the result before, such as echoChecked,
    // are kept.
    const auto keepEarlier = [&](const std::vector<PostProcessingStage>& skipped, const std::string& text) {
        recorder.skip(skipped, text);
        result.runID = labelled.head ? labelled.head->usableRunID() : std::nullopt;
        result.problem = text;
        return result;
    };
    MeetingPostProcessor::RenderOutcome rendered = processor.render(tracks, session, manifest, recorder, stop);
    // render has already appended its own entry, so only the two stages after it are marked as
    // skipped.
    if (const StageFailure* failure = std::get_if<StageFailure>(&rendered)) {
        return keepEarlier({PostProcessingStage::diarize, PostProcessingStage::align}, failure->message);
    }
    // Refers into the variant above, which must therefore stay unchanged until diarize has used
    // the renders.
    const std::vector<RenderedTrack>& renders = std::get<std::vector<RenderedTrack>>(rendered);
    // Done before diarizing, so the echo result is reported even if the diarizer then fails.
    result.echoChecked = processor.checkEcho(renders, session, manifest, recorder, stop);

    // The hint takes into account how many tracks go to the diarizer, not how many the session
    // has.
    const std::optional<SpeakerCountHint> hint = SpeakerAnalysis::speakerHint(
        processor.options.speakers, labelled.meeting, static_cast<std::int64_t>(tracks.size()));
    // The pointer can be dereferenced because labelSpeakers returns earlier on both of its paths
    // without a diarizer.
    MeetingPostProcessor::DiarizeOutcome diarized = processor.diarize(renders, *processor.diarizer, hint, recorder, stop);
    if (const StageFailure* failure = std::get_if<StageFailure>(&diarized)) {
        return keepEarlier({PostProcessingStage::align}, failure->message);
    }
    labelled.diarization = std::move(std::get<MeetingPostProcessor::Diarization>(diarized));
    return processor.alignSpeakers(run, labelled, std::move(result), stop);
}

}  // namespace

// Works through the cases from cheapest to dearest: unreadable inputs, edited labels, no track to
// diarize, no diarizer, deleted audio. Only a session that passes them all is rendered and
// diarized. The order matters, since later cases rely on what earlier ones ruled out.
SpeakerResult MeetingPostProcessor::labelSpeakers(const std::filesystem::path& session, const SessionManifest& manifest,
                                                  const Transcript& transcript, StageRecorder& recorder,
                                                  std::stop_token stop) const {
    SpeakerResult result;
    // Changes the shared result and also returns a copy. Callers that ignore the copy go on to
    // fill in result and return that.
    const auto stopEarly = [&](const std::string& text) {
        recorder.skip(labelSpeakersLaterStages(), text);
        result.problem = text;
        return result;
    };

    LabelledTracks labelled;
    try {
        labelled.meeting = SessionFiles::meetingInfo(session, manifest, env);
    } catch (...) {
        return stopEarly("Cannot read meeting.json: " + labelSpeakersFailure());
    }
    // Read before the current labels are, and carried in labelled to the alignment step.
    labelled.forget = ForgetState{forgetEpoch(), aForgetIsStillCleaning()};

    // A value in the options wins over meeting.json, even when it is false and the meeting says
    // true.
    const bool othersInRoom = options.othersInRoom.value_or(labelled.meeting.othersInRoom);
    // Journalled before the exits below, so the record shows the value used even if no labelling
    // follows.
    recorder.journal().update([&](PostProcessingRecord& record) { record.othersInRoom = othersInRoom; });
    result.othersInRoom = othersInRoom;

    labelled.plans = SpeakerAnalysis::trackPlans(transcript, manifest, labelled.meeting, othersInRoom);
    std::vector<std::string> tracks;
    for (const SpeakerAnalysis::TrackPlan& plan : labelled.plans) {
        // Only tracks with this policy need the diarizer. They keep the order of the plans, and
        // the first is the one render handles on the calling thread.
        if (std::holds_alternative<TrackPolicy::Diarized>(plan.policy.value)) tracks.push_back(plan.track);
    }

    try {
        labelled.head = SpeakerAnalysis::headState(session, transcript, env);
    } catch (...) {
        return stopEarly("Cannot read the current speaker labels: " + labelSpeakersFailure());
    }
    // Empty both when the session has no labels and when its run cannot be used; the exits below
    // return it so that earlier labels stay in place.
    const std::optional<std::string> usableRunID =
        labelled.head ? labelled.head->usableRunID() : std::optional<std::string>{};

    // Labels given by track while no diarizer was at hand stand in for the
    // diarizer's: they are replaced, edited or not, and the edits carry over.
    const bool replacesByTrack = diarizer && labelled.head && labelled.head->run &&
                                 SpeakerAnalysis::labelsByTrack(*labelled.head->run, tracks);
    // Edits block a new labelling only while they belong to the same transcript. With a changed
    // transcript, with force, or with by-track labels that a diarizer can now replace, the code
    // goes on.
    if (labelled.head && labelled.head->sameTranscript && labelled.head->hasEdits && !options.force &&
        !replacesByTrack) {
        stopEarly(labelSpeakersEditedText);
        result.runID = usableRunID;
        // The echo check still runs here, with an empty list because nothing was rendered.
        result.echoChecked = checkEcho({}, session, manifest, recorder, stop);
        return result;
    }
    // Tested before the diarizer, so a meeting whose tracks all have fixed speakers is aligned
    // without any models. It also keeps an empty list away from render, which reads the first
    // track.
    if (tracks.empty()) {
        recorder.skip({PostProcessingStage::render, PostProcessingStage::diarize}, "No track needs speaker labels.");
        result.echoChecked = checkEcho({}, session, manifest, recorder, stop);
        return alignSpeakers({session, manifest, transcript, recorder}, labelled, std::move(result), stop);
    }
    // Labelling by track happens only when there is no earlier run to keep; otherwise the next
    // branch leaves the existing labels alone.
    if (!diarizer && !usableRunID) {
        // Without speaker models each track is one speaker, as the user's
        // own channel is.
        labelled.plans = SpeakerAnalysis::byTrack(std::move(labelled.plans));
        recorder.skip({PostProcessingStage::render, PostProcessingStage::diarize}, labelSpeakersByTrackText);
        result.echoChecked = checkEcho({}, session, manifest, recorder, stop);
        return alignSpeakers({session, manifest, transcript, recorder}, labelled, std::move(result), stop);
    }
    if (!diarizer) {
        recorder.skip(labelSpeakersLaterStages(), labelSpeakersNoModelsText);
        result.runID = usableRunID;
        // Set as a message, not as a problem: missing models leave the earlier labels in use.
        result.message = std::string(usableRunID ? "Kept the earlier speaker labels: " : "No speaker labels: ") +
                         "speaker models are not installed. Run murmel setup --speakers to install them.";
        return result;
    }

    // Matters only from here on, because the paths above do not render audio.
    bool deleted = false;
    try {
        deleted = AudioDeletedRecord::isDeleted(session, manifest.id, env);
    } catch (...) {
        // An unreadable record is not taken to mean that the audio is still there; labelling stops
        // and the earlier run is kept.
        stopEarly("Cannot read audio-deleted.json: " + labelSpeakersFailure());
        result.runID = usableRunID;
        return result;
    }
    if (deleted) {
        stopEarly(labelSpeakersAudioDeletedText);
        result.runID = usableRunID;
        return result;
    }

    // labelled and result are moved from, so nothing may use them after this call.
    return labelSpeakersDiarizing(*this, tracks, {session, manifest, transcript, recorder}, std::move(labelled),
                                  std::move(result), stop);
}

}  // namespace auren
