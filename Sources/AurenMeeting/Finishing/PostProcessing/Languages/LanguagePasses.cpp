/*
 * Transcribes a meeting once for each language by replaying its tracks through speech sessions.
 * transcribe takes the languages in turn: a pass that succeeds is saved for later runs and put in
 * sources, while one that fails leaves a message in failures and the next language goes on.
 * transcription makes a single pass, gathering the segments of all tracks in order of time while a
 * shared counter turns the audio fed into progress. A stop is not a failure of a language: it ends
 * the whole run with CancellationError.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePasses.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/CountingSpeechSession.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePassProgress.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"

namespace auren::LanguageStage {

namespace {

void throwIfPassStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// Closes the pass's progress however the pass ends.
struct LanguagePassProgressClosing {
    LanguagePassProgress& progress;
    ~LanguagePassProgressClosing() { progress.close(); }
};

// One language's pass, or its failure message; CancellationError when stopped.
std::optional<Transcript> runLanguagePass(const std::string& language, const std::vector<std::string>& tracks,
                                          const PassInputs& inputs, ProcessingJournal& journal, std::string& failure,
                                          const std::stop_token& stop) {
    const Request& request = inputs.request;
    const std::string message = passProgressMessage(language);
    // Sent before the try block, so an exception from the journal here leaves the function instead
    // of counting as this language's failure.
    journal.progress({PostProcessingStage::languages, std::nullopt, 0.0, message});
    try {
        Transcript pass = transcription(
            language, tracks, inputs,
            [&journal, message](double fraction) {
                journal.progress({PostProcessingStage::languages, std::nullopt, fraction, message});
            },
            stop);
        // A stop may arrive while the replay returns normally; without this check a transcript cut
        // short could pass for a finished one and be saved.
        throwIfPassStopped(stop);
        return pass;
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        // An error that comes up while the run is being stopped is put down to the stop, not to
        // the language.
        if (stop.stop_requested()) throw CancellationError();
        const std::string description = errorDescription(std::current_exception());
        log().error("Session %{public}s: transcription in %{public}s failed: %{private}s",
                    {request.manifest.id, language, description});
        failure = notTranscribed(language) + description;
        return std::nullopt;
    }
}

// Saves a finished pass; a failure is logged unless the run was stopped.
void keepLanguagePass(const Transcript& pass, const std::vector<std::string>& tracks, const Request& request,
                      const std::stop_token& stop) {
    try {
        // Caught by the last handler here, so a missing lease costs only the saved copy: it is
        // logged and the pass still counts in this run.
        if (!request.lease) throw AurenError::unavailable("The session's processing lease is missing.");
        savePass(pass, tracks, request, stop);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        if (stop.stop_requested()) throw CancellationError();
        log().error("Session %{public}s: the transcription in %{public}s was not saved for later runs: %{private}s",
                    {request.manifest.id, pass.locale, errorDescription(std::current_exception())});
    }
}

}  // namespace

std::string passProgressMessage(const std::string& language) {
    return "Transcribing the meeting in " + name(language) + "\u2026";
}

Passes transcribe(const std::vector<std::string>& languages, const PassInputs& inputs, StageRecorder& recorder,
                  bool expectsWords, std::stop_token stop) {
    const Request& request = inputs.request;
    Passes passes;
    if (languages.empty()) return passes;
    const std::vector<std::string> tracks = sessionTracks(request.manifest);
    for (const std::string& language : languages) {
        throwIfPassStopped(stop);
        std::string failure;
        std::optional<Transcript> pass =
            runLanguagePass(language, tracks, inputs, recorder.journal(), failure, stop);
        if (!pass) {
            passes.failures[language] = failure;
            continue;
        }
        // Going on to the next language here also keeps a pass without words from being saved for
        // later runs. When expectsWords is false, such a pass is kept like any other.
        if (expectsWords && !hasWords(pass->segments)) {
            log().error("Session %{public}s: the transcription in %{public}s recognized no words",
                        {request.manifest.id, language});
            passes.failures[language] = notTranscribed(language) + "no words were recognized.";
            continue;
        }
        // Must come before the move on the next line, which takes the contents out of the pass. A
        // stop while saving leaves transcribe at once, without the passes gathered so far.
        keepLanguagePass(*pass, tracks, request, stop);
        passes.sources[language] = std::move(*pass);
    }
    return passes;
}

Transcript transcription(const std::string& language, const std::vector<std::string>& tracks,
                         const PassInputs& inputs, const std::function<void(double)>& progress,
                         std::stop_token stop) {
    const Request& request = inputs.request;
    const LanguageDetectionDependencies& dependencies = inputs.dependencies;
    const std::vector<std::string>& vocabulary = inputs.vocabulary;
    // Summed over the tracks, so the fraction runs once through the whole pass: of two tracks of
    // 600 s each, the first ends at 0.5.
    double total = 0;
    for (const std::string& track : tracks)
        total += request.manifest.audioSeconds(track, -std::numeric_limits<double>::infinity());
    const auto counted = std::make_shared<LanguagePassProgress>(total, progress);
    // Destroyed when the function ends, on a throw as well. From then on progress is not called,
    // even if a session still holds the counter; this matters because runLanguagePass hands in a
    // lambda that refers to its journal.
    const LanguagePassProgressClosing closing{*counted};
    // Wraps each session so that the audio it is fed is counted. The captures are by value, so a
    // copy of the factory that outlives this call refers to nothing on its stack.
    const LiveSpeechFactory factory =
        [makeSpeech = dependencies.makeSpeech, counted](
            const std::string& locale, SpeechBackend backend, const std::vector<std::string>& contextualStrings,
            TranscriptUpdateHandler onUpdate, std::stop_token caller) -> std::shared_ptr<LiveSpeechSession> {
        auto base = makeSpeech(locale, backend, contextualStrings, std::move(onUpdate), std::move(caller));
        return std::make_shared<CountingSpeechSession>(std::move(base),
                                                       [counted](double seconds) { counted->fed(seconds); });
    };
    std::vector<TranscriptSegment> segments;
    for (const std::string& track : tracks) {
        throwIfPassStopped(stop);
        // One track after another; an exception from any of them ends the pass and drops the
        // segments already replayed.
        std::vector<TranscriptSegment> replayed =
            TrackReplayer::replay({.directory = request.session,
                                   .track = track,
                                   .locale = language,
                                   .backend = request.manifest.backend,
                                   .contextualStrings = vocabulary,
                                   .makeSpeech = factory,
                                   .timeouts = std::nullopt,
                                   .workers = dependencies.workers ? *dependencies.workers : WorkerPool::current(),
                                   .env = request.env},
                                  stop);
        segments.insert(segments.end(), std::make_move_iterator(replayed.begin()),
                        std::make_move_iterator(replayed.end()));
    }
    // Puts the tracks, so far end to end, in order of time. Track a with starts 4 and 9 and track
    // b with 4 and 6 give a4, b4, b6, a9; segments equal in both keep their replay order.
    std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment& a, const TranscriptSegment& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.track.value_or("") < b.track.value_or("");
    });
    Transcript pass;
    pass.id = newUUIDString();
    // Read once the replay is over, so it is the time the pass ended, not began.
    pass.createdAt = request.env.get().wallNow();
    pass.source = request.session.string();
    pass.locale = language;
    pass.backend = request.manifest.backend;
    pass.segments = std::move(segments);
    return pass;
}

}  // namespace auren::LanguageStage
