/*
 * Carries a session recovery from parsed flags to exit code. The run resolves the session, builds
 * a request and hands it to SessionRecoveryCommand::run with one callback for progress text and
 * one for the step reached. That step is shared with the error path, which uses it to decide
 * whether a failure gets a hint about transcribing the meeting another way. A finished outcome is
 * printed as its summary or as a JSON document, then its warnings, and a code other than success
 * is thrown last, once everything is out.
 */
#include "AurenCLI/Commands/Session/SessionRecover.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Session/SessionProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

std::string SessionRecover::discussion() {
    return "Saved audio is never rewritten, and a torn journal is backed up before it is repaired. The transcript is "
           "rebuilt from the phrases live transcription saved; only the audio they do not cover is transcribed "
           "again. A session that was not interrupted, or was interrupted after it stopped capturing and saved its "
           "transcript, keeps that transcript unless --force is given. Running recover again changes nothing. Exits "
           "0 when done (also when speaker models are not installed), 3 when the transcript was rebuilt but speaker "
           "labelling failed or was skipped for another reason (it is printed), and 1 when recovery or the rebuild "
           "failed or some saved audio could not be recovered.";
}

// Keys whose value may be missing (sessionID, status, rebuild, postProcessing) are left out rather
// than written as null, so a reader of the document must test for them; the other keys are present
// in every document.
nlohmann::json SessionRecover::result(const SessionRecoveryCommand::Outcome& outcome) {
    const RecoveryReport& recovery = outcome.recovery;
    const std::optional<SessionManifest>& manifest = recovery.manifest;
    nlohmann::json document = nlohmann::json::object();
    if (manifest) document["sessionID"] = manifest->id;
    // The outcome's own status wins over the manifest's, which was read as part of the recovery
    // report and serves only as the fallback.
    if (outcome.status) {
        document["status"] = *outcome.status;
    } else if (manifest) {
        document["status"] = manifest->status;
    }
    // Without a manifest the count is 0 and the key stays, so chunks and savedSeconds keep their
    // number type in every document.
    document["chunks"] = manifest ? static_cast<std::int64_t>(manifest->chunks.size()) : 0;
    document["savedSeconds"] = manifest ? manifest->savedSeconds() : 0.0;
    document["unindexedChunks"] = recovery.unindexedChunks;
    document["unrecoveredChunks"] = recovery.unrecoveredChunks;
    document["unreadableEventLines"] = recovery.unreadableEventLines;
    if (const auto& rebuild = outcome.rebuild) {
        // recordingError stays out: it reaches the warnings.
        document["rebuild"] = {{"transcriptID", rebuild->transcriptID},
                               {"journalSegments", rebuild->journalSegments},
                               {"coverageEnd", rebuild->coverageEnd},
                               {"replayedSeconds", rebuild->replayedSeconds},
                               {"reused", rebuild->reused}};
    }
    if (outcome.postProcessing) document["postProcessing"] = *outcome.postProcessing;
    document["summary"] = outcome.summary;
    document["warnings"] = outcome.warnings;
    document["exitCode"] = outcome.exitCode;
    return document;
}

// Both files are loaded before the people store is read, so a broken word list or corrections file
// ends the run first. The merging of terms, names and corrections for the session is left to
// SessionRecoveryCommand::currentVocabulary.
std::vector<std::string> SessionRecover::currentVocabulary(const std::filesystem::path& session) {
    CorrectionList corrections;
    WordList wordList;
    try {
        corrections = CorrectionsFile::load(CorrectionsFile::defaultURL(), SystemEnv::host());
        wordList = WordListStore(WordListStore::defaultURL(), SystemEnv::host()).load();
    } catch (const CancellationError&) {
        // Must come before the general handler, which would otherwise turn a cancellation into a
        // usage error blaming the flag.
        throw;
    } catch (const std::exception& error) {
        throw ValidationError(std::string("--current-vocabulary: ") + error.what());
    }
    std::vector<std::string> names;
    const SpeakerProfileStore people(AurenPaths::speakerProfiles(), SystemEnv::host());
    for (const auto& [id, personName] : VoiceProfileService::profileNames(people)) names.push_back(personName);
    // Sorted by name because the pairs arrive with their ids and the ids are dropped here; the
    // same people then give the same list whatever order the store yields them in.
    std::sort(names.begin(), names.end());
    return SessionRecoveryCommand::currentVocabulary(session, wordList.terms(), names, corrections,
                                                     SystemEnv::host());
}

// The model check is passed as a function so that it runs only when a note is due; an empty
// function counts as no model installed. For example, a run that failed before any step was told
// has no `reached` value, which differs from Step::recovered, and so gets no note.
std::optional<std::string> SessionRecover::rebuildRetryNote(bool transcribe,
                                                           std::optional<SessionRecoveryCommand::Step> reached,
                                                           const std::string& session,
                                                           const std::function<bool()>& finalTranscriptModel) {
    // Only a failure between the recovered archive and its rebuilt transcript
    // is one the saved audio can still mend.
    if (!transcribe || reached != SessionRecoveryCommand::Step::recovered) return std::nullopt;
    return deepTranscribeRetryNote(session, finalTranscriptModel && finalTranscriptModel());
}

void SessionRecover::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to an inactive .auren folder, or a session ID.")
        ->required()
        ->type_name("<path>");
    app.add_flag("--no-transcribe", noTranscribe_,
                 "Rebuild the transcript from the saved phrases only; do not transcribe any audio.");
    app.add_flag("--no-postprocess", noPostprocess_,
                 "Do not label speakers or rewrite the transcript files afterwards.");
    app.add_flag("--force", force_,
                 "Rebuild the transcript even if it was rebuilt already or the session was not interrupted.");
    app.add_flag("--current-vocabulary", currentVocabulary_,
                 "Transcribe missed audio with today's word list, names and corrections, not the saved "
                 "vocabulary. Only audio transcribed again uses it; saved phrases stay as heard. For this run "
                 "only: vocabulary.json keeps the vocabulary the meeting was recorded with, so a rebuild without "
                 "this flag replays as the recording heard. Speakers are then labelled on the rebuilt transcript "
                 "as it is: a meeting in several languages is not transcribed again in each.");
    app.add_flag("--json", json_, "Print the result as JSON.");
}

void SessionRecover::run() {
    SessionRecoveryCommand::Request request;
    // Resolved once, before anything else, because both the request and the vocabulary lookup need
    // the folder rather than the text the user typed.
    request.session = SessionLocator::resolve(path_, AurenPaths::sessions());
    request.transcribe = !noTranscribe_;
    request.postProcess = !noPostprocess_;
    request.force = force_;
    // Loaded also with --no-transcribe, so that its errors still refuse the run.
    if (currentVocabulary_) request.vocabulary = currentVocabulary(request.session);

    SessionProgressPrinter printer;
    // Written by the step callback and read in the catch block below, so it must be declared
    // outside the try. It holds the last step told, or nothing when the run failed before the
    // first one.
    std::optional<SessionRecoveryCommand::Step> reached;
    std::optional<SessionRecoveryCommand::Outcome> ran;
    try {
        // With --no-postprocess no diarizer is made at all and the services get a null one;
        // request.postProcess is false in exactly the same case, and the two must stay in step.
        ran = SessionRecoveryCommand::run(
            request, toolPostProcessingServices(noPostprocess_ ? nullptr : makeDiarizer({}, SystemEnv::host())),
            [&printer](const std::string& text) { printer.report(text); },
            [&reached](SessionRecoveryCommand::Step step) { reached = step; });
    } catch (const AurenError& error) {
        // The session as the user named it: its ID, or its folder.
        const std::string session = toolShellWord(path_);
        // The decision uses request.transcribe, so a run with --no-transcribe keeps its plain
        // error even when it failed at the same step.
        if (auto note = rebuildRetryNote(request.transcribe, reached, session, finalTranscriptModelInstalled)) {
            // A new error of the same kind replaces the old one, so callers that sort errors by
            // kind see no difference; only the message grows by a space and the note.
            throw AurenError::ofKind(error.kind(), error.message() + " " + *note);
        }
        // Rethrows the original error unchanged. Errors of types other than AurenError never enter
        // this handler and pass through without a note.
        throw;
    }
    // Always filled here, since each path through the handler above throws.
    const SessionRecoveryCommand::Outcome& outcome = *ran;

    if (json_) {
        Console::json(result(outcome));
    } else {
        Console::out(outcome.summary);
    }
    for (const std::string& warning : outcome.warnings) Console::err(warning);
    // Thrown only after the output and the warnings, because the exception leaves run at once; a
    // partly successful recovery therefore still shows its result.
    if (outcome.exitCode != ExitStatus::success) throw ExitCode(outcome.exitCode);
}

}  // namespace auren
