/*
 * Takes a request for a second transcription through to one recorded outcome. The checks that need
 * no model come first and gather what the work needs in DeepChecked; then the model is loaded, the
 * prompt built, the tracks transcribed and the guarded result published. A refusal or failure is
 * recorded and returned with the request's own transcript, so the caller keeps what it had.
 * Cancellation travels as an exception instead and appends no outcome here. The recording's start
 * must come before the first append, because the outcome's seconds are counted from it.
 */
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionPrompt.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::DeepTranscriptionStage {

namespace {

constexpr const char* deepSeveralLanguagesMessage =
    "This meeting is in several languages; deep transcription handles meetings in one language for now, so the "
    "transcript was kept.";
constexpr const char* deepNotEnglishMessage =
    "Deep transcription is tuned for English meetings; this meeting keeps the live transcript.";
constexpr const char* deepAudioDeletedMessage = "The meeting's audio was deleted, so it cannot be transcribed again.";

// The stage's record keeping: the start instant and the one outcome.
class DeepRunRecording {
public:
    DeepRunRecording(const Request& request, StageRecorder& recorder) : request_(request), recorder_(recorder) {}

    void progress(std::optional<double> fraction, const std::string& message) const {
        recorder_.journal().progress({PostProcessingStage::deepTranscription, std::nullopt, fraction, message});
    }
    void start() { start_ = recorder_.now(); }

    // "No transcript was made." or "Kept the transcript as it was."
    std::string keep() const {
        return request_.transcript ? "Kept the transcript as it was." : "No transcript was made.";
    }

    // The duration is measured at this moment, so append once and only when the work being
    // reported is over.
    void append(const StageResult& result, const std::string& message) const {
        recorder_.append(
            StageOutcome{PostProcessingStage::deepTranscription, result, message, recorder_.secondsSince(start_)});
    }
    // Records `result` with `message`, which is also the outcome's problem.
    Outcome problem(const StageResult& result, const std::string& message) const {
        // The returned transcript is the one from the request, never a new one, which is what
        // makes the keep sentence true.
        append(result, message);
        return Outcome{request_.transcript, std::nullopt, message};
    }
    // A failure made from an unexpected error: the keep sentence, a space
    // and its description.
    Outcome failed(const std::exception_ptr& error, const std::string& between = " ") const {
        // With the between text " The new transcript could not be saved: " and an existing
        // transcript, the message reads "Kept the transcript as it was. The new transcript could
        // not be saved: " and then the description. The between text must bring its own spaces.
        return problem(StageResult::failed, keep() + between + errorDescription(error));
    }

private:
    // Both are references, so the recording must not outlive the request and recorder given to
    // run.
    const Request& request_;
    StageRecorder& recorder_;
    BootClock::time_point start_{};
};

// Rethrows `error` when it is itself a cancellation.
void deepRethrowCancellation(const std::exception_ptr& error) {
    // Called inside catch blocks before a failure is recorded, so that a cancelled run is not
    // written down as a failed one. Any other error returns normally and the caller goes on to
    // report it.
    if (isCancellation(error)) std::rethrow_exception(error);
}

// A fresh cancellation when `error` is one or the run was stopped meanwhile.
void deepCancelIfStopped(const std::exception_ptr& error, const std::stop_token& stop) {
    // Broader than deepRethrowCancellation: once a stop was requested, an error of any kind counts
    // as its result. A model load that breaks off with an ordinary error because of the stop is
    // thus not recorded as a failure.
    if (isCancellation(error) || stop.stop_requested()) throw CancellationError();
}

void deepThrowIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// A missing list is treated as empty and so never counts as several languages.
bool deepSeveralLanguages(const std::optional<std::vector<std::string>>& languages) {
    return DictationLanguage::meetingLanguages(languages.value_or(std::vector<std::string>{})).size() > 1;
}

// What the checks found out, for the work that follows them.
struct DeepChecked {
    // The transcript the new pass is compared with; empty when there is none, and then no stretch
    // can be reported as lost.
    std::optional<Transcript> reference;
    std::string locale;  // the meeting locale
    std::vector<std::string> tracks;
    std::vector<std::string> vocabulary;
    std::vector<std::string> wordList;
};

// The locale the meeting is checked and transcribed in.
std::string deepMeetingLocale(const Request& request, const std::optional<Transcript>& unfixed,
                              const MeetingInfo& meeting) {
    // The existing transcript decides first, then the first language listed for the meeting, then
    // the manifest. A transcript in "en-US" is therefore redone in "en-US" even if the meeting's
    // list starts with "de".
    if (unfixed) return unfixed->locale;
    if (meeting.languages && !meeting.languages->empty()) return meeting.languages->front();
    return request.manifest.locale;
}

// Steps 7 to 13 of the checks, after the journal and meeting.json were read:
// an outcome when the meeting is refused.
std::optional<Outcome> deepRefusal(const Request& request, const DeepTranscriptionDependencies& dependencies,
                                   const DeepRunRecording& recording, const std::optional<Transcript>& unfixed,
                                   const MeetingInfo& meeting, DeepChecked& checked) {
    // Both lists are looked at, because either one alone may show that the meeting has several
    // languages. Neither force nor anyLanguage lifts this refusal.
    if (deepSeveralLanguages(meeting.languages) || deepSeveralLanguages(unfixed ? unfixed->languages : std::nullopt)) {
        return recording.problem(StageResult::skipped, deepSeveralLanguagesMessage);
    }
    checked.locale = deepMeetingLocale(request, unfixed, meeting);
    // The locale must be set before this test, which compares its Whisper language and not the
    // locale text. anyLanguage skips only this test.
    if (!request.anyLanguage && DeepTranscriptionModel::whisperLanguage(checked.locale) != "en") {
        return recording.problem(StageResult::skipped, deepNotEnglishMessage);
    }
    // Asked here to spare a long pass that could not be published; publish asks again for edits
    // made since.
    if (auto problem = editedHeadProblem(request)) return recording.problem(StageResult::skipped, *problem);
    try {
        // A failure to read the record is reported as a failed stage and not taken to mean that
        // the audio is still there.
        if (AudioDeletedRecord::isDeleted(request.session, request.manifest.id, request.env)) {
            return recording.problem(StageResult::skipped, deepAudioDeletedMessage);
        }
    } catch (...) {
        const auto error = std::current_exception();
        deepRethrowCancellation(error);
        return recording.failed(error);
    }
    checked.tracks = LanguageStage::sessionTracks(request.manifest);
    if (checked.tracks.empty()) {
        return recording.problem(StageResult::skipped, recording.keep() + " This meeting has no saved audio.");
    }
    // A missing model is recorded as failed, whereas the refusals above that concern the meeting
    // itself are recorded as skipped.
    if (dependencies.modelStatus() != DeepModelStatus::installed) {
        return recording.problem(StageResult::failed, dependencies.missingModelMessage());
    }
    try {
        // Read before the model is loaded, so that an unreadable vocabulary ends the run early.
        checked.vocabulary = TranscriptRebuilder::sessionVocabulary(request.session, request.env);
        checked.wordList = dependencies.wordList();
    } catch (...) {
        const auto error = std::current_exception();
        deepRethrowCancellation(error);
        return recording.failed(error);
    }
    return std::nullopt;
}

// Steps 4 to 13: an outcome when the meeting is already done or refused,
// else what the work needs.
std::variant<Outcome, DeepChecked> deepChecks(const Request& request,
                                              const DeepTranscriptionDependencies& dependencies,
                                              const DeepRunRecording& recording) {
    std::vector<ArchiveEvent> events;
    MeetingInfo meeting;
    // Both reads share one handler: without the events the base cannot be traced, and without the
    // meeting information the languages cannot be checked.
    try {
        events = SessionArchive::readEvents(request.session, request.env).events;
        meeting = SessionFiles::meetingInfo(request.session, request.manifest, request.env);
    } catch (...) {
        const auto error = std::current_exception();
        deepRethrowCancellation(error);
        return recording.failed(error);
    }
    DeepChecked checked;
    std::optional<Transcript> unfixed;
    // With no transcript yet, unfixed and the reference stay empty; the locale then comes from the
    // meeting or the manifest.
    if (request.transcript) {
        RecordedBase base = recordedBase(*request.transcript, events, request.session, request.env);
        unfixed = std::move(base.unfixed);
        checked.reference = std::move(base.reference);
    }
    // The engine of the unfixed transcript is compared, so word fixes made on top of a deep
    // transcription do not cause it to be run again. A different engine or force lets the run
    // continue.
    if (unfixed && unfixed->engine && *unfixed->engine == dependencies.engine && !request.force) {
        const std::string message =
            "The meeting was already transcribed with " + dependencies.displayName + ".";
        recording.append(StageResult::succeeded, message);
        // The message is returned as the note and not as a problem, along with the current
        // transcript, word fixes included.
        return Outcome{request.transcript, message, std::nullopt};
    }
    if (auto refused = deepRefusal(request, dependencies, recording, unfixed, meeting, checked)) return *refused;
    return checked;
}

// Step 17: the vocabulary prompt, counted in the transcriber's tokens.
DeepTranscriptionPrompt::Prompt deepPrompt(const Request& request, const DeepTranscriptionDependencies& dependencies,
                                           const DeepChecked& checked, DeepTranscriber& transcriber) {
    std::optional<MeetingInfo> meeting;
    try {
        // The meeting information serves only to judge the name here, so failing to read it does
        // not stop the run: the prompt is built without it. The checks have read the same data
        // before, and there a failure does end the run.
        meeting = SessionFiles::meetingInfo(request.session, request.manifest, request.env);
    } catch (...) {
        meeting.reset();
    }
    std::optional<std::string> name = MeetingNaming::name(request.manifest.name, meeting);
    // A name the system gave carries no words of the meeting to prompt with.
    if (MeetingNaming::source(meeting ? meeting->nameSource : std::nullopt, *name,
                              meeting ? meeting->importedFileName : std::nullopt) == MeetingNameSource::defaultName)
        name.reset();
    const auto candidates = DeepTranscriptionPrompt::candidates(checked.vocabulary, checked.wordList, dependencies.names());
    // The name may be empty at this point; the vocabulary candidates are still used.
    return DeepTranscriptionPrompt::build(name, candidates, DeepTranscriptionPrompt::tokenBudget,
                                          [&transcriber](const std::string& text) {
                                              return transcriber.promptTokenCount(text);
                                          });
}

std::int64_t deepWordCount(const std::vector<TranscriptSegment>& segments) {
    std::int64_t words = 0;
    for (const TranscriptSegment& segment : segments) words += static_cast<std::int64_t>(segment.words.size());
    return words;
}

// Step 23: the new transcript of the guarded segments.
Transcript deepNewTranscript(const Request& request, const DeepChecked& checked, std::vector<TranscriptSegment> segments,
                             const std::string& engine) {
    // The transcript gets a fresh id, so it stands beside the old one under its own name, and the
    // event's details tie the two together. The engine is the one the transcriber reports, which a
    // later run compares to tell that the work is done.
    Transcript made;
    made.schemaVersion = 1;
    made.id = newUUIDString();
    made.createdAt = request.env.get().wallNow();
    made.source = request.session.string();
    made.locale = checked.locale;
    made.backend = request.manifest.backend;
    made.segments = std::move(segments);
    made.engine = engine;
    return made;
}

// Step 24: the details of the "deepTranscribed" event.
std::map<std::string, std::string> deepDetails(const Transcript& made, const DeepChecked& checked, const Pass& pass,
                                               const GuardedSegments& guarded,
                                               const DeepTranscriptionPrompt::Prompt& prompt) {
    std::string tracks;
    // Tracks "a" and "b" become "a,b"; the comma is put before each track but the first.
    for (const std::string& track : checked.tracks) tracks += (tracks.empty() ? "" : ",") + track;
    return {{"transcriptID", made.id},
            {"base", checked.reference ? checked.reference->id : std::string()},
            {"engine", made.engine.value_or("")},
            {"language", checked.locale},
            {"tracks", tracks},
            {"seconds", NumberText::fixed(pass.seconds, 1)},
            {"segments", std::to_string(made.segments.size())},
            {"words", std::to_string(deepWordCount(made.segments))},
            {"droppedSilent", std::to_string(guarded.guards.droppedSilent)},
            {"droppedRepeats", std::to_string(guarded.guards.droppedRepeats)},
            {"droppedLabels", std::to_string(guarded.guards.droppedLabels)},
            {"promptTerms", std::to_string(prompt.terms.size())},
            {"promptTokens", std::to_string(prompt.tokens)}};
}

// What a pass heard and how: the pass itself, the prompt it was given and
// the transcriber that ran it.
struct DeepHeardPass {
    // The members are references to the locals of deepTranscribe, valid for the length of the
    // deepPublishPass call; do not store this struct.
    const Pass& pass;
    const DeepTranscriptionPrompt::Prompt& prompt;
    const DeepTranscriber& transcriber;
};

// Steps 20 to 27: the pass guarded, checked and published.
Outcome deepPublishPass(const Request& request, const DeepChecked& checked, const DeepHeardPass& heard,
                        const DeepRunRecording& recording, const std::stop_token& stop) {
    const Pass& pass = heard.pass;
    const DeepTranscriptionPrompt::Prompt& prompt = heard.prompt;
    const DeepTranscriber& transcriber = heard.transcriber;
    const std::string engine = transcriber.engine();
    const Transcript* reference = checked.reference ? &*checked.reference : nullptr;
    // The prompt text goes along because the guards take it as input together with the reference.
    GuardedSegments guarded = segments(pass.heard, reference, prompt.text);
    // One lost stretch is enough to turn down the whole pass. This is tested before the check for
    // words, so the message can say where speech went missing.
    if (!guarded.lost.empty()) {
        return recording.problem(StageResult::failed, recording.keep() + " " + lostMessage(guarded.lost));
    }
    // A pass without words is refused if there is no transcript or the present one has words. It
    // goes through only when the present transcript has no words either, as then nothing is lost.
    if (!LanguageStage::hasWords(guarded.segments) &&
        (!request.transcript || LanguageStage::hasWords(request.transcript->segments))) {
        return recording.problem(StageResult::failed,
                                 recording.keep() + " No words were recognized when the meeting was transcribed again.");
    }
    const Transcript made = deepNewTranscript(request, checked, guarded.segments, engine);
    // Built from the finished transcript, because the details hold its id and its segment and word
    // counts.
    const auto details = deepDetails(made, checked, pass, guarded, prompt);
    std::optional<std::string> refusal;
    try {
        // Thrown inside the try so that a missing lease is recorded like any other failure to
        // save.
        if (!request.lease) throw AurenError::invalidInput("The deep transcription stage was run without a processing lease.");
        // The callback makes the edit check once more and then hands over the transcript with its
        // event. An empty refusal means it was published; a text means the current transcript was
        // kept.
        refusal = TranscriptPublisher::publish(
            request.session, *request.lease, [&] { return publish(made, details, request); }, stop,
            {.env = request.env});
    } catch (...) {
        const auto error = std::current_exception();
        // Only a real cancellation is passed on here. Unlike the earlier steps, an ordinary save
        // error is recorded as a failure even if a stop was requested meanwhile.
        deepRethrowCancellation(error);
        return recording.failed(error, " The new transcript could not be saved: ");
    }
    // A refusal at this point comes from the edit check inside publish, so it is recorded as
    // skipped, just as in the early checks.
    if (refusal) return recording.problem(StageResult::skipped, *refusal);
    const auto& guards = guarded.guards;
    log().notice(
        "Session %{public}s: deep transcription made %{public}ld segments; dropped %{public}ld silent and "
        "%{public}ld repeated, removed %{public}ld invented labels",
        {request.manifest.id, std::to_string(made.segments.size()), std::to_string(guards.droppedSilent),
         std::to_string(guards.droppedRepeats), std::to_string(guards.droppedLabels)});
    // Success is appended only after publication, so the record never claims a transcript that was
    // not saved.
    recording.append(StageResult::succeeded,
                     summary(static_cast<std::int64_t>(made.segments.size()), guards.droppedSilent,
                             guards.droppedRepeats, guards.droppedLabels,
                             static_cast<std::int64_t>(prompt.terms.size()), transcriber.displayName()));
    return Outcome{made, note(transcriber.displayName()), std::nullopt};
}

// Steps 14 to 27: the transcriber, the prompt, the tracks and the
// publication.
Outcome deepTranscribe(const Request& request, const DeepTranscriptionDependencies& dependencies,
                       const DeepChecked& checked, const DeepRunRecording& recording, StageRecorder& recorder,
                       const std::stop_token& stop) {
    recording.progress(std::nullopt, "Loading the deep transcription model\u2026");
    std::unique_ptr<DeepTranscriber> transcriber;
    try {
        transcriber = dependencies.makeTranscriber(stop);
        // Throwing here sends a null transcriber through the handler below: cancellation if the
        // run was stopped, otherwise a recorded failure.
        if (!transcriber) throw AurenError::unavailable(std::string(DeepTranscriptionModel::missingModelMessage));
    } catch (...) {
        const auto error = std::current_exception();
        deepCancelIfStopped(error, stop);
        return recording.failed(error);
    }
    // Loading can succeed although a stop came in meanwhile, and the handler above sees only
    // errors.
    deepThrowIfStopped(stop);
    DeepTranscriptionPrompt::Prompt prompt;
    try {
        prompt = deepPrompt(request, dependencies, checked, *transcriber);
    } catch (...) {
        const auto error = std::current_exception();
        deepCancelIfStopped(error, stop);
        return recording.failed(error, " The vocabulary prompt could not be made: ");
    }
    const auto language = DeepTranscriptionModel::whisperLanguage(checked.locale);
    // Points into checked, which outlives the pass.
    const Transcript* reference = checked.reference ? &*checked.reference : nullptr;
    Pass pass;
    try {
        pass = transcribe(
            checked.tracks, request,
            {.transcriber = *transcriber, .reference = reference, .language = language, .prompt = prompt.text},
            recorder, stop);
    } catch (const StageFailure& failure) {
        // A StageFailure brings its own result and full message, so neither the keep sentence nor
        // a lead-in is added. Its handler must stay ahead of the general one, which would record
        // it as a plain failure.
        return recording.problem(failure.result, failure.message);
    } catch (...) {
        const auto error = std::current_exception();
        deepCancelIfStopped(error, stop);
        return recording.failed(error, " The meeting could not be transcribed again: ");
    }
    return deepPublishPass(request, checked, {pass, prompt, *transcriber}, recording, stop);
}

}  // namespace

Outcome run(const Request& request, const DeepTranscriptionDependencies& dependencies, StageRecorder& recorder,
            std::stop_token stop) {
    // A run nobody requested leaves no trace: no progress, no outcome, just the transcript handed
    // back.
    if (!request.requested) return Outcome{request.transcript, std::nullopt, std::nullopt};
    DeepRunRecording recording(request, recorder);
    recording.progress(0.0, "Preparing to transcribe the meeting again\u2026");
    recording.start();
    deepThrowIfStopped(stop);
    auto checked = deepChecks(request, dependencies, recording);
    // An Outcome here has already been recorded by the checks, so it is returned as it is.
    if (auto* outcome = std::get_if<Outcome>(&checked)) return std::move(*outcome);
    return deepTranscribe(request, dependencies, std::get<DeepChecked>(checked), recording, recorder, stop);
}

}  // namespace auren::DeepTranscriptionStage
