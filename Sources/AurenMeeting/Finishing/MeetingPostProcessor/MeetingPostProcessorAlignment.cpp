// MeetingPostProcessor::alignSpeakers: the new speaker run built from the
// track plans and the diarizer's outputs, published as the head unless the
// labels were edited meanwhile, and its voices compared with the people the
// user knows.

#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/RecognizeStage.hpp"

namespace auren {

namespace {

constexpr const char* alignmentEditedText = "Speaker labels were edited; relabel with --force (names carry over).";

// The description of the error being handled; rethrows a cancellation.
std::string alignmentFailure() {
    // Needs an exception in flight, so call it from inside a catch block. The rethrow takes a
    // cancellation past both failure paths of alignSpeakers, so a cancelled run is not recorded
    // there as a failed stage.
    const std::exception_ptr error = std::current_exception();
    if (isCancellation(error)) std::rethrow_exception(error);
    return errorDescription(error);
}

// The "recognize" stage on a published run: its voices, without those of
// echo speakers, compared with the people store.
void alignmentRecognize(const SpeakerRunBuilder::Result& built, const MeetingPostProcessor::LabellingRun& run,
                        const SpeakerProfileStore& profiles, const SystemEnv& env, SpeakerResult& result) {
    const std::filesystem::path& session = run.session;
    const SessionManifest& manifest = run.manifest;
    const Transcript& transcript = run.transcript;
    StageRecorder& recorder = run.recorder;
    recorder.journal().progress({PostProcessingStage::recognize, std::nullopt, 0.0, "Comparing voices\u2026"});
    // Taken before the mask is read, so the recorded seconds cover loading the mask and dropping
    // echo voices as well as the comparison.
    const auto start = recorder.now();
    const std::optional<AcousticEchoMask> mask = EchoMaskStore::usableWithIdentity(session, manifest, env).mask;
    // Works on a copy: `built` stays as it was published. Without voice data or without a usable
    // mask, the copy goes to the comparison unfiltered.
    std::optional<SessionVoiceData> voiceData = built.voiceData;
    if (voiceData && mask) voiceData = RecognizeStage::withoutEcho(voiceData, built.run, transcript, mask);
    const RecognizeStage::Outcome outcome = RecognizeStage::run(built.run, voiceData, session, profiles, {.env = env});
    if (const auto* skipped = outcome.skipped()) {
        recorder.append(
            {PostProcessingStage::recognize, StageResult::skipped, skipped->reason, recorder.secondsSince(start)});
    } else if (const RecognitionResult* recognized = outcome.recognized()) {
        recorder.append({PostProcessingStage::recognize, StageResult::succeeded, RecognizeStage::message(*recognized),
                         recorder.secondsSince(start)});
    } else if (const auto* failed = outcome.failed()) {
        recorder.append(
            {PostProcessingStage::recognize, StageResult::failed, failed->message, recorder.secondsSince(start)});
        // The labels are already published at this point, so a failed comparison leaves
        // `published` and `runID` alone. The problem repeats the success message first: message
        // "A" and failure "B" give "A B", and without a message it is just "B".
        result.problem = result.message ? *result.message + " " + failed->message : failed->message;
    }
}

}  // namespace

std::optional<std::int64_t> MeetingPostProcessor::forgetEpoch() const {
    if (!profiles) return std::nullopt;
    try {
        return profiles->load().forgetEpoch;
    } catch (...) {
        return std::nullopt;
    }
}

bool MeetingPostProcessor::voiceDataStillWanted(const ForgetState& atEntry) const {
    // Two absent epochs compare equal, so a run without a people store passes this part. An epoch
    // of 3 at entry and 4 now means a forget came in between, and the answer is no. The journal is
    // read last, when the two cheaper conditions hold.
    return forgetEpoch() == atEntry.epoch && !atEntry.cleaning && !aForgetIsStillCleaning();
}

SpeakerResult MeetingPostProcessor::alignSpeakers(const LabellingRun& run, const LabelledTracks& labelled,
                                                  SpeakerResult result, std::stop_token stop) const {
    const std::filesystem::path& session = run.session;
    const SessionManifest& manifest = run.manifest;
    const Transcript& transcript = run.transcript;
    StageRecorder& recorder = run.recorder;
    // The outputs are in memory by now, so the renders are no longer needed. Removing them before
    // the stop check means a run cancelled here does not leave them behind.
    if (labelled.diarization) finishDerived(session, manifest.id);
    if (stop.stop_requested()) throw CancellationError();
    recorder.journal().progress(
        {PostProcessingStage::align, std::nullopt, 0.0, "Matching speakers to the transcript\u2026"});
    const auto start = recorder.now();
    // Each return below calls this exactly once, so the align stage gets one outcome; a
    // cancellation leaves without one.
    const auto finish = [&](StageResult outcome, std::optional<std::string> message) {
        recorder.append({PostProcessingStage::align, outcome, std::move(message), recorder.secondsSince(start)});
    };
    // The labels usable at entry, which the two failure paths report because no new run replaced
    // them.
    const std::optional<std::string> usableRunID =
        labelled.head ? labelled.head->usableRunID() : std::optional<std::string>{};

    std::vector<SpeakerRunBuilder::TrackInput> inputs;
    for (const SpeakerAnalysis::TrackPlan& plan : labelled.plans) {
        SpeakerRunBuilder::TrackInput input{plan.track, plan.policy, std::nullopt};
        // A planned track without an output still becomes an input. With plans for mic and system
        // and an output for system alone, mic goes in with its policy and no output.
        if (labelled.diarization) {
            const auto found = labelled.diarization->outputs.find(plan.track);
            if (found != labelled.diarization->outputs.end()) input.output = found->second;
        }
        inputs.push_back(std::move(input));
    }
    const std::optional<DiarizationEngineInfo> engine =
        labelled.diarization ? std::optional(labelled.diarization->engine) : std::nullopt;
    SpeakerRunBuilder::Result built;
    try {
        built = SpeakerRunBuilder::build({.sessionID = manifest.id,
                                          .transcript = transcript,
                                          .tracks = inputs,
                                          .engine = engine,
                                          .parameters = SpeakerAnalysis::alignmentParameters(labelled.meeting),
                                          .id = newUUIDString(),
                                          .createdAt = env.get().wallNow()});
    } catch (...) {
        const std::string description = alignmentFailure();
        finish(StageResult::failed, description);
        result.runID = usableRunID;
        result.problem = description;
        return result;
    }
    // The last look at `stop` in this method: once the run is published, the steps that record its
    // id are not cut short here.
    if (stop.stop_requested()) throw CancellationError();

    SpeakerAnalysis::PublishOutcome outcome;
    try {
        // `built` is needed again for the voice comparison, so it must not be moved from. The
        // forget check is passed as a callback, so its answer reflects the moment publish asks,
        // not the state before the call.
        outcome = SpeakerAnalysis::publish({.result = built,
                                            .session = session,
                                            .transcript = transcript,
                                            .force = options.force,
                                            .writeVoiceData = options.forceVoiceData,
                                            .voiceDataStillWanted = [&] { return voiceDataStillWanted(labelled.forget); },
                                            .env = env});
    } catch (...) {
        const std::string description = alignmentFailure();
        finish(StageResult::failed, description);
        result.runID = usableRunID;
        result.problem = "Cannot save the speaker labels: " + description;
        return result;
    }
    if (const auto* kept = outcome.keptEditedHead()) {
        finish(StageResult::skipped, alignmentEditedText);
        // Names the edited head that publish found, which may differ from the run read at entry.
        result.runID = kept->runID;
        result.problem = alignmentEditedText;
        return result;
    }

    // Relies on publish giving either a kept head, handled above, or a publication. The reference
    // points into `outcome`, which must stay alive until the end.
    const SpeakerAnalysis::Publication& publication = *outcome.published();
    std::vector<std::string> notes;
    if (publication.carry) {
        if (std::optional<std::string> carried = SpeakerAnalysis::carryMessage(*publication.carry)) {
            notes.push_back(std::move(*carried));
        }
    }
    if (publication.previousUnreadable) {
        notes.emplace_back("The previous speaker labels could not be read, so their names were not carried over.");
    }
    // Recorded before the labelled sentence joins the notes. With notes C and U the stage says "C
    // U" while the result's message becomes "L C U"; without notes the stage has no message.
    finish(StageResult::succeeded, notes.empty() ? std::nullopt : std::optional(joined(notes, " ")));
    result.runID = publication.run.id;
    result.published = true;
    // Written before voices are compared, so the run's record names the new labels even if that
    // step throws.
    recorder.journal().update([&](PostProcessingRecord& record) { record.runID = publication.run.id; });
    notes.insert(notes.begin(), SpeakerAnalysis::labelledMessage(publication.run, false));
    result.message = joined(notes, " ");

    if (profiles) alignmentRecognize(built, run, *profiles, env, result);
    return result;
}

}  // namespace auren
