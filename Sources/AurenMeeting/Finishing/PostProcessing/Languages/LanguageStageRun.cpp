#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/BesideRelease.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageSavedPassReader.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenStorage/Files/BesideWork.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::LanguageStage {

namespace {

constexpr const char* languageRunCheckingMessage = "Checking the meeting's languages\u2026";
constexpr const char* languageRunChoosingMessage = "Choosing the language of each passage\u2026";

// The present texts joined with one space; none when none is present.
std::optional<std::string> languageRunJoined(const std::vector<std::optional<std::string>>& texts) {
    std::optional<std::string> joined;
    for (const auto& text : texts) {
        if (!text) continue;
        joined = joined ? *joined + " " + *text : *text;
    }
    return joined;
}

bool languageRunContains(const std::vector<std::string>& languages, const std::string& language) {
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

// The stage's record keeping: the start instant and the one outcome.
class LanguageRunRecording {
public:
    LanguageRunRecording(const Request& request, StageRecorder& recorder) : request_(request), recorder_(recorder) {}

    void progress(std::optional<double> fraction, const std::string& message) const {
        recorder_.journal().progress({PostProcessingStage::languages, std::nullopt, fraction, message});
    }
    // Reports the first progress and takes the start instant.
    void begin() {
        progress(0.0, languageRunCheckingMessage);
        // The outcome's duration counts from this instant, so `begin` must come before anything is
        // recorded; otherwise it would count from the default time point.
        start_ = recorder_.now();
    }
    std::string keep() const { return keepSentence(request_.transcript); }

    // Records `result` with `message` and gives back `outcome`.
    Outcome record(const StageResult& result, const std::optional<std::string>& message, Outcome outcome) const {
        // Appending is a side effect of making the outcome, so each way through the run may come
        // here once only, be it directly or through `problem` or `failed`.
        recorder_.append(StageOutcome{PostProcessingStage::languages, result, message, recorder_.secondsSince(start_)});
        return outcome;
    }
    // Records `result` with `message`, which is also the outcome's problem.
    Outcome problem(const StageResult& result, const std::string& message) const {
        // The request's own transcript goes back, so a refusal or failure leaves the caller with
        // what it handed in.
        return record(result, message, Outcome{request_.transcript, std::nullopt, message});
    }
    // A failure made from an unexpected error: `prefix` and its description.
    Outcome failed(const std::exception_ptr& error, const std::string& prefix) const {
        return problem(StageResult::failed, prefix + errorDescription(error));
    }

private:
    // Both members are references, so the request and the recorder must outlive this object.
    const Request& request_;
    StageRecorder& recorder_;
    BootClock::time_point start_{};
};

void languageRunRethrowCancellation(const std::exception_ptr& error) {
    // Returns normally for any other error, and the calling handler then goes on to make an
    // outcome of it.
    if (isCancellation(error)) std::rethrow_exception(error);
}

// What the run has found out so far, filled in step by step.
struct LanguageRunState {
    // Compared with canonical lists including their order, and walked in this order whenever
    // candidates, available languages or reasons are collected.
    std::vector<std::string> target;
    std::vector<ArchiveEvent> events;
    // The language for which a recorded transcript stood in when the request's transcript was
    // merged. It is compared with `fallback` to tell whether a new merge would differ.
    std::optional<std::string> previousStandIn;
    // The recorded transcript: the request's own, or the one `foundBase` read.
    FoundBase foundBase;
    // May point into `foundBase` of this same object or at the request's transcript. Once it is
    // set, the state must not be moved or copied, and the request must stay alive.
    const Transcript* base = nullptr;
    bool baseComplete = false;
    std::optional<AlignmentParameters> echo;
    // Set only when the recorded transcript covers all saved audio, so a value here means that
    // transcript may stand in.
    std::optional<std::string> baseLanguage;
    // Turns false only when there is a current transcript and it has no words. Wordless passes and
    // a wordless merge are then accepted, as for a silent meeting.
    bool expectsWords = true;
    // The passes to merge by language: the saved ones found again, those
    // transcribed now and the recorded transcript standing in.
    std::map<std::string, Transcript> reusable;
    // Why a target language has no pass, from the plan or from the transcription itself. The entry
    // goes away when the recorded transcript stands in.
    std::map<std::string, std::string> reasons;
    // The language the recorded transcript stands in for in this run; none when it is not needed
    // or not usable.
    std::optional<std::string> fallback;
    std::optional<std::string> fallbackNote;
    // The target languages that have a transcript to merge, in target order.
    std::vector<std::string> available;
    std::optional<std::string> reasonsText;
    std::string note;

    // The recorded transcript when it covers all saved audio.
    const Transcript* completeBase() const { return baseComplete ? base : nullptr; }
};

// The recorded transcript behind the request's transcript, and whether it
// covers all saved audio.
void languageRunBase(const Request& request, LanguageRunState& state) {
    if (!request.transcript) return;
    state.previousStandIn = standIn(*request.transcript, state.events);
    state.foundBase = findBase(*request.transcript, state.events, request.session, request.env);
    // Taken only after `foundBase` has its final place in the state, since the pointer may refer
    // into it.
    state.base = state.foundBase.of(*request.transcript);
    state.baseComplete = coversSavedAudio(state.base, state.events, request.manifest);
}

// Whether the request's transcript already is what the target asks for.
bool languageRunAnswered(const Request& request, const LanguageRunState& state) {
    if (!request.transcript) return false;
    const Transcript& transcript = *request.transcript;
    if (transcript.languages) return *canonical(transcript.languages) == state.target && !state.previousStandIn;
    // A transcript in one language can answer only a target of that one language: a complete
    // English one answers {en} but not {en, fr}.
    return state.baseComplete && state.target == std::vector<std::string>{DictationLanguage::identifier(transcript.locale)};
}

// The transcript already answers the target: the request journaled.
Outcome languageRunAlreadyAnswered(const Request& request, const LanguageRunState& state,
                                   const LanguageRunRecording& recording, const std::stop_token& stop) {
    const std::string text = "The transcript was already made from " + names(state.target) + ".";
    const auto journaled = recordRequest(state.target, *request.transcript, state.events, request, stop);
    const std::string note = "Transcribed in " + names(state.target) + ".";
    if (!journaled) return recording.record(StageResult::succeeded, text, Outcome{request.transcript, note, std::nullopt});
    // The transcript is right either way. Only the request went unrecorded, so the note is kept
    // beside the problem although the result is a failure.
    return recording.record(StageResult::failed, text + " " + *journaled, Outcome{request.transcript, note, journaled});
}

// The checks before any model is asked: an outcome when the run ends there.
std::optional<Outcome> languageRunChecks(const Request& request, LanguageRunState& state,
                                         const LanguageRunRecording& recording, const std::stop_token& stop) {
    languageRunBase(request, state);
    // This comes before the refusal below, so a transcript with edits that already answers the
    // target is reported as done and not as refused.
    if (languageRunAnswered(request, state)) return languageRunAlreadyAnswered(request, state, recording, stop);
    // Refusing here spares the transcription of every missing language. `publish` asks once more,
    // because labels may be edited in the meantime.
    if (auto refusal = editedHeadProblem(request)) return recording.problem(StageResult::skipped, *refusal);
    try {
        state.echo = echoParameters(request);
    } catch (...) {
        const auto error = std::current_exception();
        languageRunRethrowCancellation(error);
        return recording.failed(error, recording.keep() + " Cannot read meeting.json: ");
    }
    if (const Transcript* complete = state.completeBase())
        state.baseLanguage = DictationLanguage::identifier(complete->locale);
    // Without a transcript nothing suggests a silent meeting, so words are expected.
    state.expectsWords = request.transcript ? hasWords(request.transcript->segments) : true;
    return std::nullopt;
}

// The saved passes found again, the missing languages planned and, when the
// candidates can be merged, transcribed.
std::optional<Outcome> languageRunPasses(const Request& request, const LanguageDetectionDependencies& dependencies,
                                         StageRecorder& recorder, LanguageRunState& state,
                                         const LanguageRunRecording& recording, const std::stop_token& stop) {
    state.reusable =
        findSavedPasses(state.target, state.events, request.session, request.manifest, state.expectsWords,
                        request.env);
    // Only languages without a saved pass are planned. With a target of en, fr and de and a saved
    // pass in en, this holds fr and de, so a run after a stopped one does just the rest.
    std::vector<std::string> missing;
    for (const auto& language : state.target)
        if (!state.reusable.contains(language)) missing.push_back(language);
    const TranscriptionPlan plan =
        planTranscriptions(missing, request.session, request.manifest, dependencies, request.env, stop);
    state.reasons = plan.reasons;
    std::vector<std::string> candidates;
    for (const auto& language : state.target) {
        // An unset `baseLanguage` equals no language, so an incomplete recorded transcript adds no
        // candidate.
        if (state.reusable.contains(language) || languageRunContains(plan.languages, language) ||
            language == state.baseLanguage)
            candidates.push_back(language);
    }
    // Candidates are what could be available if each planned pass succeeded. When even these
    // cannot be merged, nothing is transcribed, and `run` makes the decision again after the
    // fallback step.
    if (!mergeable(candidates, state.target)) return std::nullopt;
    std::vector<std::string> vocabulary;
    // The vocabulary is read only when something will be transcribed, so an unreadable one cannot
    // fail a run that needs saved passes alone.
    if (!plan.languages.empty()) {
        try {
            vocabulary = TranscriptRebuilder::sessionVocabulary(request.session, request.env);
        } catch (...) {
            const auto error = std::current_exception();
            languageRunRethrowCancellation(error);
            return recording.failed(error, recording.keep() + " ");
        }
    }
    Passes passes = transcribe(plan.languages,
                               {.request = request, .dependencies = dependencies, .vocabulary = vocabulary},
                               recorder, state.expectsWords, stop);
    for (auto& [language, pass] : passes.sources)
        state.reusable.insert_or_assign(language, std::move(pass));
    // A failure met while transcribing replaces an earlier reason for the same language.
    for (auto& [language, failure] : passes.failures) state.reasons.insert_or_assign(language, std::move(failure));
    return std::nullopt;
}

// The recorded transcript standing in for its language when that language
// has no pass; then the languages available and the reasons of the others.
void languageRunFallback(const Request& request, LanguageRunState& state) {
    if (state.completeBase() && state.baseLanguage && languageRunContains(state.target, *state.baseLanguage) &&
        !state.reusable.contains(*state.baseLanguage)) {
        const std::string& language = *state.baseLanguage;
        // This has to be a copy: the merge later moves segments out of `reusable`, while the
        // recorded transcript must stay whole for the outcome and for `base`.
        state.reusable.insert_or_assign(language, *state.completeBase());
        const auto reason = state.reasons.find(language);
        const std::string message =
            reason != state.reasons.end() ? reason->second : name(language) + " was not transcribed again.";
        state.fallbackNote = message + " " + std::string(standsIn);
        // The reason was worked into the note above, which alone tells of it from here on.
        // `message` holds its own copy of the text, so erasing the entry does not affect it.
        state.reasons.erase(language);
        log().notice("Session %{public}s: the recorded transcript stands in for %{public}s",
                     {request.manifest.id, language});
        state.fallback = language;
    }
    std::vector<std::optional<std::string>> missingReasons;
    for (const auto& language : state.target) {
        if (state.reusable.contains(language)) {
            // Filling this in target order lets it be compared as a whole with the language list
            // of an earlier merge.
            state.available.push_back(language);
        } else if (const auto reason = state.reasons.find(language); reason != state.reasons.end()) {
            missingReasons.emplace_back(reason->second);
        }
    }
    // None when no unavailable language has a reason; a published merge then reports no problem.
    state.reasonsText = languageRunJoined(missingReasons);
}

// The request's transcript was already merged from the available languages
// with the same stand-in.
bool languageRunAlreadyMerged(const Request& request, const LanguageRunState& state) {
    if (!request.transcript || !request.transcript->languages) return false;
    return *canonical(request.transcript->languages) == state.available && state.previousStandIn == state.fallback;
}

Outcome languageRunKeepMerged(const Request& request, const LanguageRunState& state,
                              const LanguageRunRecording& recording, const std::stop_token& stop) {
    const auto journaled = recordRequest(state.target, *request.transcript, state.events, request, stop);
    const auto problem = languageRunJoined({state.reasonsText, journaled});
    const auto message = languageRunJoined({state.fallbackNote, problem});
    return recording.record(problem ? StageResult::failed : StageResult::succeeded, message,
                            Outcome{request.transcript, state.note, problem});
}

// The available languages merged window by window, the windows scored side
// by side. Their transcripts give the merge their segments, those it keeps
// whole moved into its result: only their ids are used after it. With echo
// parameters, each candidate's echo spans are searched for on a thread of
// its own while the merge scores. What is left of the candidates, and the
// merge's windows, are freed by `disposal`.
LanguageMerge::Result languageRunMerge(const Request& request, const LanguageDetectionDependencies& dependencies,
                                       LanguageRunState& state, BesideRelease& disposal) {
    const auto tracks = sessionTracks(request.manifest);
    std::vector<LanguageMerge::Candidate> candidates;
    candidates.reserve(state.available.size());
    for (const auto& language : state.available) {
        LanguageMerge::Candidate candidate;
        candidate.language = language;
        candidate.segments = attributed(std::move(state.reusable.at(language).segments), tracks);
        candidates.push_back(std::move(candidate));
    }
    // The searches read the candidates' segments, which the merge moves only
    // once it has taken every search; all are joined before the candidates go.
    std::deque<BesideWork<std::vector<WordSpan>>> searches;
    LanguageMerge::EchoOf echo;
    if (state.echo) {
        // The searches start once the candidate list is complete, because each holds a reference
        // into it and a later `push_back` could move the elements.
        for (const auto& candidate : candidates) {
            // A deque grows at its end without moving the elements it has, so a search under way
            // stays where it was built.
            searches.emplace_back([&segments = candidate.segments, &parameters = *state.echo] {
                return EchoFilter::echoSpans(segments, parameters);
            });
        }
        // Searches were added in candidate order, so index `c` means the same in both. Capturing
        // by reference holds because the merge call returns before `searches` goes out of scope.
        echo = [&searches](std::size_t c) { return searches[c].take(); };
    }
    auto result = LanguageMerge::mergeSideBySideFrom(candidates, LanguageMerge::Parameters::v1(),
                                                     dependencies.makeScorer, LanguageMerge::partsFor(candidates),
                                                     echo, disposal);
    disposal.release(std::move(candidates));
    return result;
}

Transcript languageRunMerged(const Request& request, const LanguageRunState& state,
                             std::vector<TranscriptSegment> segments) {
    Transcript merged;
    merged.schemaVersion = 1;
    // Each merge gets an ID of its own, which ties the stored revision to the event that describes
    // it.
    merged.id = newUUIDString();
    merged.createdAt = request.env.get().wallNow();
    merged.source = request.session.string();
    merged.locale = state.target.front();
    merged.backend = request.manifest.backend;
    merged.segments = std::move(segments);
    // A set list marks the transcript as merged: `savedPass` will not take it for a pass, and the
    // next run compares the list with its target.
    merged.languages = state.available;
    return merged;
}

// The details of the merge's "languagesDetected" event.
std::map<std::string, std::string> languageRunDetails(const Transcript& merged, const LanguageRunState& state,
                                                      const LanguageMerge::Summary& summary) {
    std::map<std::string, std::string> details{
        {"transcriptID", merged.id},
        {"base", state.base ? state.base->id : std::string()},
        {"languages", joined(state.available, ",")},
        {"requested", joined(state.target, ",")},
        {"windows", std::to_string(summary.windows)},
        {"switches", std::to_string(summary.switches)},
    };
    for (const auto& language : state.available) {
        // For an English pass that won 7 windows this adds "source.en" with the pass's ID and
        // "windows.en" with "7". A language that won none is entered with "0".
        details["source." + language] = state.reusable.at(language).id;
        const auto windows = summary.windowsByLanguage.find(language);
        details["windows." + language] =
            std::to_string(windows == summary.windowsByLanguage.end() ? 0 : windows->second);
    }
    // When this is present, the "source." entry of that language holds the recorded transcript's
    // ID, since `reusable` has a copy of it there.
    if (state.fallback) details["fallback"] = *state.fallback;
    return details;
}

// The merge, its checks and its publication.
Outcome languageRunPublish(const Request& request, const LanguageDetectionDependencies& dependencies,
                           LanguageRunState& state, const LanguageRunRecording& recording,
                           const std::stop_token& stop) {
    recording.progress(std::nullopt, languageRunChoosingMessage);
    BesideRelease disposal;
    LanguageMerge::Result result = languageRunMerge(request, dependencies, state, disposal);
    // A stop requested during the merge takes effect here, before a revision is encoded or staged.
    if (stop.stop_requested()) throw CancellationError();
    // A merge without words must not replace a transcript that has some, so it ends the run before
    // publication.
    if (state.expectsWords && !hasWords(result.segments)) {
        std::string keep = recording.keep();
        // The full stop goes so that the reason can follow a colon: "Kept the transcript as it
        // was: no words were recognized in ...".
        if (keep.ends_with('.')) keep.pop_back();
        return recording.problem(StageResult::failed,
                                 keep + ": no words were recognized in " + names(state.available) + ".");
    }
    Transcript merged = languageRunMerged(request, state, std::move(result.segments));
    std::optional<std::string> refusal;
    {
        // The revision's bytes are made and its file staged while the
        // publication takes hold of the session; `merged` is read only until
        // they are joined, at the end of this block at the latest.
        BesideWork<SessionArchive::StagedRevision> encoding([&merged, &request] {
            return SessionArchive::stageRevision(merged, request.session, AurenJSON::encode(merged, true),
                                                 request.env.get());
        });
        // Reads `merged` while the encoding may be reading it too; neither changes it, and nothing
        // may do so inside this block.
        const auto details = languageRunDetails(merged, state, result.summary);
        if (request.beforePublish) request.beforePublish();
        try {
            // The staged revision is handed over through a callback and not waited for here. On a
            // refusal the decision keeps the current transcript without passing the callback on.
            refusal = publish(merged, details, request, stop, [&encoding] { return encoding.take(); });
        } catch (...) {
            const auto error = std::current_exception();
            // An error raised while a stop is requested counts as the stop, so no failure is
            // recorded for it.
            if (isCancellation(error) || stop.stop_requested()) throw CancellationError();
            return recording.failed(error, "Cannot save the transcript merged from " + names(state.available) + ": ");
        }
    }
    if (refusal) return recording.problem(StageResult::skipped, *refusal);
    log().notice("Session %{public}s: merged %{public}ld languages over %{public}ld windows, %{public}ld switches",
                 {request.manifest.id, std::to_string(state.available.size()), std::to_string(result.summary.windows),
                  std::to_string(result.summary.switches)});
    const auto message =
        languageRunJoined({summaryMessage(result.summary, state.available), state.fallbackNote, state.reasonsText});
    // `merged` may be moved only now that the block above has joined the encoding that read it.
    // Languages left out do not make a published merge a failure: the result is a success, and
    // their reasons go out as the outcome's problem.
    return recording.record(StageResult::succeeded, message,
                            Outcome{std::move(merged), state.note, state.reasonsText});
}

}  // namespace

Outcome run(const Request& request, const LanguageDetectionDependencies& dependencies, StageRecorder& recorder,
            std::stop_token stop) {
    const Outcome unchanged{request.transcript, std::nullopt, std::nullopt};
    LanguageRunRecording recording(request, recorder);
    LanguageRunState state;
    try {
        state.events = SessionArchive::readEvents(request.session, request.env).events;
    } catch (...) {
        const auto error = std::current_exception();
        languageRunRethrowCancellation(error);
        // An automatic run treats an unreadable journal as nothing to do. An explicit request has
        // to be answered, so the failure is recorded, which needs `begin` first for the start
        // instant.
        if (!request.requested) return unchanged;
        recording.begin();
        return recording.failed(error, "Cannot read the event journal: ");
    }
    auto target = targetLanguages(request.requested, request.session, request.manifest, request.transcript,
                                  state.events, request.env);
    // Nothing has been reported or recorded up to here, so a run without a target leaves no trace
    // in the recorder.
    if (!target || target->empty()) return unchanged;
    state.target = std::move(*target);
    recording.begin();
    // A value means the run is over and its outcome is already recorded, so it is returned without
    // recording anything more.
    if (auto ended = languageRunChecks(request, state, recording, stop)) return std::move(*ended);
    if (auto ended = languageRunPasses(request, dependencies, recorder, state, recording, stop))
        return std::move(*ended);
    languageRunFallback(request, state);
    // Tested on what is really there, since passes that counted as candidates may have failed
    // during transcription.
    if (!mergeable(state.available, state.target)) {
        return recording.problem(StageResult::failed,
                                 *languageRunJoined({recording.keep(), state.reasonsText}));
    }
    state.note = "Transcribed in " + names(state.available) + ".";
    if (state.fallbackNote) state.note += " " + *state.fallbackNote;
    if (languageRunAlreadyMerged(request, state)) return languageRunKeepMerged(request, state, recording, stop);
    return languageRunPublish(request, dependencies, state, recording, stop);
}

}  // namespace auren::LanguageStage
