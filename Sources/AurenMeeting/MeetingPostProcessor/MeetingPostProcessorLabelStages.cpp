// MeetingPostProcessor::render and ::diarize: the 16 kHz renders of the
// tracks speaker labelling needs, and the diarizer's outputs in session time.

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "AurenAudio/Rendering/RenderTimeMap.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// Gaps of the recording longer than this are rendered as `labelStagesKeptSilence`.
constexpr double labelStagesCompressGaps = 60;
// A pause of 300 s is over the limit and takes 5 s in the render, while one of 45 s keeps its
// length.
constexpr double labelStagesKeptSilence = 5;

constexpr const char* labelStagesNoSpaceText =
    "Not enough disk space to label speakers. Free some space, then use Label Speakers.";

std::string labelStagesPreparing(const std::string& track) {
    return "Preparing " + SpeakerAnalysis::trackAudioLabel(track) + "\u2026";
}

std::string labelStagesLabelling(const std::string& track) {
    // A track with another name is shown under that name.
    const std::string label = track == "mic" ? "microphone" : track == "system" ? "system audio" : track;
    return "Labelling speakers (" + label + ")\u2026";
}

// The description of the error being handled; rethrows a cancellation.
std::string labelStagesFailure() {
    // Must be called from a catch block. The rethrow leaves before the caller records an outcome,
    // so a cancelled stage is not logged as failed.
    const std::exception_ptr error = std::current_exception();
    if (isCancellation(error)) std::rethrow_exception(error);
    return errorDescription(error);
}

}  // namespace

std::optional<double> MeetingPostProcessor::diarizerFraction(double fraction) {
    // A clamp would let NaN through, so values that are not finite become "no fraction" first. Of
    // the others, 1.2 becomes 1.0 and -0.1 becomes 0.0.
    if (!std::isfinite(fraction)) return std::nullopt;
    return std::clamp(fraction, 0.0, 1.0);
}

// Renders the tracks in the given order, after checking the room for all of them together.
// `tracks` must not be empty, since its first entry is read at once. The result is all or nothing:
// when one track fails, the renders already made are not returned.
MeetingPostProcessor::RenderOutcome MeetingPostProcessor::render(const std::vector<std::string>& tracks,
                                                                 const std::filesystem::path& session,
                                                                 const SessionManifest& manifest,
                                                                 StageRecorder& recorder, std::stop_token stop) const {
    ProcessingJournal& journal = recorder.journal();
    journal.progress({PostProcessingStage::render, tracks.front(), 0.0, labelStagesPreparing(tracks.front())});
    const auto start = recorder.now();
    // Records the failed outcome with the bare description and returns the same description with a
    // lead-in for the caller.
    const auto fail = [&](const std::string& description) -> RenderOutcome {
        recorder.append({PostProcessingStage::render, StageResult::failed, description, recorder.secondsSince(start)});
        return StageFailure{"Cannot prepare the audio for speaker labelling: " + description};
    };

    // A recording that stopped because the disk ran low is refused without measuring the space
    // again.
    bool roomToRender = !(options.stopReason && *options.stopReason == StopReason::diskLow);
    if (roomToRender) {
        double seconds = 0;
        try {
            for (const std::string& track : tracks) {
                // Uses the same gap settings as the render below, so the estimate counts shortened
                // pauses. Two tracks of 1,800 s each ask for room for 3,600 s.
                seconds += TrackRenderer::renderedSeconds(manifest, track, labelStagesCompressGaps,
                                                          labelStagesKeptSilence);
            }
        } catch (...) {
            return fail(labelStagesFailure());
        }
        try {
            const std::int64_t freeBytes = freeSpace->availableBytes(session / "derived");
            roomToRender = SpeakerAnalysis::renderAllowed(freeBytes, seconds);
        } catch (...) {
            // `roomToRender` is still true here, so a failed measurement does not prevent the
            // render; a cancellation still leaves through `labelStagesFailure`.
            log().error("Cannot measure free space before rendering: %{private}s", {labelStagesFailure()});
        }
    }
    if (!roomToRender) {
        // Lack of space is recorded as skipped, not failed, though the caller gets a
        // `StageFailure` in both cases.
        recorder.append({PostProcessingStage::render, StageResult::skipped, labelStagesNoSpaceText,
                         recorder.secondsSince(start)});
        return StageFailure{labelStagesNoSpaceText};
    }

    std::vector<RenderedTrack> renders;
    for (const std::string& track : tracks) {
        const std::string message = labelStagesPreparing(track);
        journal.progress({PostProcessingStage::render, track, 0.0, message});
        // Track and message are copied into the callback, but the journal is held by reference and
        // must outlive the render.
        const auto progress = [&journal, track, message](double fraction) {
            journal.progress({PostProcessingStage::render, track, fraction, message});
        };
        try {
            renders.push_back(TrackRenderer::render(session, manifest, track, SessionPaths::render(track, session),
                                                    labelStagesCompressGaps, labelStagesKeptSilence, progress, stop));
        } catch (...) {
            return fail(labelStagesFailure());
        }
    }
    recorder.append({PostProcessingStage::render, StageResult::succeeded, std::nullopt, recorder.secondsSince(start)});
    return renders;
}

// Labels one render after another and gathers the outputs by track name. `renders` must not be
// empty. A failure on a later track discards the outputs of the earlier ones.
MeetingPostProcessor::DiarizeOutcome MeetingPostProcessor::diarize(const std::vector<RenderedTrack>& renders,
                                                                   SpeakerDiarizer& diarizer,
                                                                   const std::optional<SpeakerCountHint>& hint,
                                                                   StageRecorder& recorder,
                                                                   std::stop_token stop) const {
    ProcessingJournal& journal = recorder.journal();
    journal.progress({PostProcessingStage::diarize, renders.front().track, 0.0,
                      labelStagesLabelling(renders.front().track)});
    const auto start = recorder.now();
    Diarization result;
    try {
        result.engine = diarizer.engineInfo();
        // `try_emplace` keeps what the engine reported itself: an override adds a key the engine
        // left out but does not replace one it gave.
        for (const auto& [key, value] : options.engineOverrides) result.engine.configuration.try_emplace(key, value);
        for (const RenderedTrack& render : renders) {
            // Thrown rather than returned, so that a stop between two tracks takes the same way
            // out as a cancellation inside the engine.
            if (stop.stop_requested()) throw CancellationError();
            const std::string message = labelStagesLabelling(render.track);
            journal.progress({PostProcessingStage::diarize, render.track, 0.0, message});
            // Engines may report from their own threads: the callback only
            // hands a report to the journal, which locks for itself.
            const auto progress = [&journal, track = render.track, message](double fraction) {
                // A fraction that is not finite is still reported, with the message but without a
                // number.
                journal.progress({PostProcessingStage::diarize, track, diarizerFraction(fraction), message});
            };
            const DiarizerOutput output =
                diarizer.diarize(DiarizationRequest{render.url, render.track, hint}, progress, stop);
            // The engine saw shortened pauses, so its times are moved back to session time. If a
            // pause from 60 s to 360 s took 5 s in the render, speech found at 70 s lies 5 s after
            // the pause and belongs at 365 s.
            result.outputs[render.track] = RenderTimeMap::map(output, render.timeMap);
        }
    } catch (...) {
        const std::string description = labelStagesFailure();
        recorder.append(
            {PostProcessingStage::diarize, StageResult::failed, description, recorder.secondsSince(start)});
        return StageFailure{"Speaker labelling failed: " + description};
    }
    recorder.append({PostProcessingStage::diarize, StageResult::succeeded, std::nullopt, recorder.secondsSince(start)});
    return result;
}

}  // namespace auren
