// MeetingPostProcessor::render and ::diarize: the 16 kHz renders of the
// tracks speaker labelling needs, and the diarizer's outputs in session time.

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "AurenAudio/Rendering/RenderTimeMap.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadBeside.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// Gaps of the recording longer than this are rendered as `labelStagesKeptSilence`.
constexpr double labelStagesCompressGaps = 60;
// With both values, a ten-minute gap takes 5 seconds in a render while a 45-second gap keeps its
// length. The space estimate in render and the rendering itself pass the same pair, so the
// estimate fits the audio that gets written; change them together.
constexpr double labelStagesKeptSilence = 5;

constexpr const char* labelStagesNoSpaceText =
    "Not enough disk space to label speakers. Free some space, then label them again; labelling alone is not "
    "available from the command line yet.";

std::string labelStagesPreparing(const std::string& track) {
    return "Preparing " + SpeakerAnalysis::trackAudioLabel(track) + "\u2026";
}

// Track names other than "mic" and "system" are shown unchanged, so "mic" gives "Labelling
// speakers (microphone)…".
std::string labelStagesLabelling(const std::string& track) {
    const std::string label = track == "mic" ? "microphone" : track == "system" ? "system audio" : track;
    return "Labelling speakers (" + label + ")\u2026";
}

// The description of the error being handled; rethrows a cancellation.
std::string labelStagesFailure() {
    // Works only inside a catch block, where there is a current exception. Because a cancellation
    // is thrown on from here, callers that build a failure from the returned text never record a
    // cancelled stage as failed.
    const std::exception_ptr error = std::current_exception();
    if (isCancellation(error)) std::rethrow_exception(error);
    return errorDescription(error);
}

// The progress reports of the tracks rendered beside the first one: held
// back while the first renders, then handed to the journal in the order they
// came, so that the journal sees one track after the other.
class LabelStagesHeldProgress {
public:
    explicit LabelStagesHeldProgress(ProcessingJournal& journal) : journal_(journal) {}

    void report(const PostProcessingProgress& progress) {
        // The lock stays held during the call to the journal. A report that arrives while release
        // is handing over waits, and so cannot overtake an older one.
        const MutexLock lock(mutex_);
        if (released_) {
            journal_.progress(progress);
        } else {
            held_.push_back(progress);
        }
    }

    // Hands over what was held; later reports go straight to the journal.
    void release() {
        // Handing over, clearing and setting the flag happen under one lock, so no report can land
        // in the held list after it was emptied and be lost there.
        const MutexLock lock(mutex_);
        for (const PostProcessingProgress& progress : held_) journal_.progress(progress);
        held_.clear();
        released_ = true;
    }

private:
    ProcessingJournal& journal_;
    Mutex mutex_;
    std::vector<PostProcessingProgress> held_ AUREN_GUARDED_BY(mutex_);
    bool released_ AUREN_GUARDED_BY(mutex_) = false;
};

using LabelStagesReport = std::function<void(const PostProcessingProgress&)>;

RenderedTrack labelStagesRenderTrack(const std::filesystem::path& session, const SessionManifest& manifest,
                                     const std::string& track, const LabelStagesReport& report,
                                     const std::stop_token& stop, const SystemEnv& env) {
    const std::string message = labelStagesPreparing(track);
    report({PostProcessingStage::render, track, 0.0, message});
    // The lambda refers to the caller's report function but copies the track and message; the
    // caller keeps that function alive until the render returns.
    const auto progress = [&report, track, message](double fraction) {
        report({PostProcessingStage::render, track, fraction, message});
    };
    return TrackRenderer::render({.session = session,
                                  .manifest = manifest,
                                  .track = track,
                                  .to = SessionPaths::render(track, session),
                                  .compressGapsLongerThan = labelStagesCompressGaps,
                                  .keptSilence = labelStagesKeptSilence,
                                  .progress = progress,
                                  .stop = stop,
                                  .env = env});
}

// Renders `tracks` in order: the first on this thread, the others one after
// the other on a thread beside it, all with the file steps of `env`. Throws
// what the first failing track (in the order of `tracks`) throws; the others
// are then stopped.
std::vector<RenderedTrack> labelStagesRenderAll(const std::vector<std::string>& tracks,
                                                const std::filesystem::path& session, const SessionManifest& manifest,
                                                ProcessingJournal& journal, const std::stop_token& stop,
                                                const SystemEnv& env) {
    const LabelStagesReport live = [&journal](const PostProcessingProgress& progress) { journal.progress(progress); };
    // Needs at least one track, since front() on an empty list is undefined. A single track needs
    // neither a second thread nor held reports.
    if (tracks.size() < 2) return {labelStagesRenderTrack(session, manifest, tracks.front(), live, stop, env)};

    // This object, the results, the failure slot and the stop source are declared outside the
    // inner block on purpose. The thread uses them by reference and is joined when that block
    // ends, so they outlive it and can be read afterwards without a lock.
    LabelStagesHeldProgress held(journal);
    const LabelStagesReport later = [&held](const PostProcessingProgress& progress) { held.report(progress); };
    std::vector<RenderedTrack> others;
    std::exception_ptr othersFailure;
    // The other tracks get their own stop source, so that a failure of the first track can stop
    // them without touching the caller's stop state.
    std::stop_source stopOthers;
    // Passes the caller's stop on to the other tracks. If the stop was requested already, the
    // callback runs right here, before the thread starts.
    const std::stop_callback forwardStop(stop, [&stopOthers] { stopOthers.request_stop(); });
    std::optional<RenderedTrack> first;
    {
        const auto renderOthers = [&] {
            try {
                for (std::size_t index = 1; index < tracks.size(); ++index) {
                    others.push_back(
                        labelStagesRenderTrack(session, manifest, tracks[index], later, stopOthers.get_token(), env));
                }
            } catch (...) {
                // An exception that escaped the thread's function would end the process, so it is
                // kept and rethrown on the calling thread after the join. The loop ends with it,
                // and later tracks are not started.
                othersFailure = std::current_exception();
            }
        };
        // The jthread joins in its destructor, at the end of this block, on the normal path and
        // during unwinding alike.
        const std::jthread beside = threadBeside([&renderOthers] { renderOthers(); });
        try {
            first = labelStagesRenderTrack(session, manifest, tracks.front(), live, stop, env);
        } catch (...) {
            // Must come before the rethrow: unwinding joins the thread, which would otherwise have
            // to finish its remaining renders first. The held reports are dropped in this case.
            stopOthers.request_stop();
            throw;
        }
        // Comes before the join, so that while this thread waits for the others their progress
        // already reaches the journal live.
        held.release();
    }
    // Reached only when the first track succeeded, so if both sides fail the caller sees the first
    // track's error.
    if (othersFailure) std::rethrow_exception(othersFailure);
    // The results follow the order of the tracks: the first one, then the others as they were
    // pushed, so renders[1] belongs to tracks[1].
    std::vector<RenderedTrack> renders{std::move(*first)};
    for (RenderedTrack& render : others) renders.push_back(std::move(render));
    return renders;
}

}  // namespace

std::optional<double> MeetingPostProcessor::diarizerFraction(double fraction) {
    // NaN has to be caught before the clamp, which would pass it through. A fraction of 1.2
    // becomes 1.0, -0.1 becomes 0.0, and NaN or infinity gives no value.
    if (!std::isfinite(fraction)) return std::nullopt;
    return std::clamp(fraction, 0.0, 1.0);
}

// Needs at least one track. A lack of space or a failed render comes back as a StageFailure with
// its stage entry already appended, while a cancellation leaves as an exception without an entry.
MeetingPostProcessor::RenderOutcome MeetingPostProcessor::render(const std::vector<std::string>& tracks,
                                                                 const std::filesystem::path& session,
                                                                 const SessionManifest& manifest,
                                                                 StageRecorder& recorder, std::stop_token stop) const {
    ProcessingJournal& journal = recorder.journal();
    journal.progress({PostProcessingStage::render, tracks.front(), 0.0, labelStagesPreparing(tracks.front())});
    const auto start = recorder.now();
    const auto fail = [&](const std::string& description) -> RenderOutcome {
        recorder.append({PostProcessingStage::render, StageResult::failed, description, recorder.secondsSince(start)});
        return StageFailure{"Cannot prepare the audio for speaker labelling: " + description};
    };

    // A recording that ended because the disk was low counts as having no room; the free space is
    // then not measured at all.
    bool roomToRender = !(options.stopReason && *options.stopReason == StopReason::diskLow);
    if (roomToRender) {
        double seconds = 0;
        try {
            for (const std::string& track : tracks) {
                // Adds up the lengths with long gaps already shortened, so a mostly silent
                // recording is not refused for its full duration.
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
            // A failed measurement does not stop the stage: roomToRender is still true, and the
            // render goes ahead. A cancellation is rethrown while the log argument is built.
            log().error("Cannot measure free space before rendering: %{private}s", {labelStagesFailure()});
        }
    }
    if (!roomToRender) {
        // Lack of space is recorded as skipped, not failed, though the caller gets a StageFailure
        // in both cases.
        recorder.append({PostProcessingStage::render, StageResult::skipped, labelStagesNoSpaceText,
                         recorder.secondsSince(start)});
        return StageFailure{labelStagesNoSpaceText};
    }

    std::vector<RenderedTrack> renders;
    try {
        renders = labelStagesRenderAll(tracks, session, manifest, journal, stop, env);
    } catch (...) {
        return fail(labelStagesFailure());
    }
    recorder.append({PostProcessingStage::render, StageResult::succeeded, std::nullopt, recorder.secondsSince(start)});
    return renders;
}

// Needs at least one render. Tracks are labelled one after the other, and an error in any of them
// discards the outputs of the earlier ones.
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
        // try_emplace adds only keys the engine did not report itself; for a key present in both,
        // the engine's value stays.
        for (const auto& [key, value] : options.engineOverrides) result.engine.configuration.try_emplace(key, value);
        for (const RenderedTrack& render : renders) {
            // Checked before each track. The exception lands in the catch below, where
            // labelStagesFailure throws it on, so no failed entry is appended.
            if (stop.stop_requested()) throw CancellationError();
            const std::string message = labelStagesLabelling(render.track);
            journal.progress({PostProcessingStage::diarize, render.track, 0.0, message});
            // Engines may report from their own threads: the callback only
            // hands a report to the journal, which locks for itself.
            const auto progress = [&journal, track = render.track, message](double fraction) {
                // A fraction that is not finite still yields a report with its message, only
                // without a number.
                journal.progress({PostProcessingStage::diarize, track, diarizerFraction(fraction), message});
            };
            const DiarizerOutput output =
                diarizer.diarize(DiarizationRequest{render.url, render.track, hint}, progress, stop);
            // The diarizer's times count from the start of the shortened render. After a
            // 600-second gap rendered as 5 seconds they are 595 seconds behind the session, which
            // the render's time map makes up for.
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
