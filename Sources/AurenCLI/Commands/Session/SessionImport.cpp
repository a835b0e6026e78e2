/*
 * Builds one import request from the parsed options, runs it on a worker thread and turns its
 * outcome into an exit code. validate refuses faulty option text with ValidationError. run reads
 * the vocabulary file, builds the request, and only then takes over Ctrl-C and starts work. work
 * joins the request to the services, sends progress and the summary to standard error, and prints
 * the session's path on standard output.
 */
#include "AurenCLI/Commands/Session/SessionImport.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Session/OptionFile.hpp"
#include "AurenCLI/Commands/Session/SessionProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Entry/OptionalOption.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/CancellableStart.hpp"
#include "AurenCore/Concurrency/InterruptCancellation.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

SessionImport::Services SessionImport::Services::live() {
    // The values follow the member order of Services: speech, makeSpeech (null), pipeline, env,
    // finalTranscriptModelInstalled. A member added or moved there must be matched here. The
    // lambda looks the model up at each call instead of keeping one answer.
    return Services{SpeechService::live(), nullptr, {}, SystemEnv::host(),
                    [] { return auren::finalTranscriptModelInstalled(); }};
}

std::optional<std::string> SessionImport::finalTranscriptLine(const SessionImportCommand::Outcome& outcome,
                                                              bool transcribed, bool finalTranscriptModel) {
    // Without a session path the note would have no session to name.
    if (!transcribed || !finalTranscriptModel || outcome.session.empty()) return std::nullopt;
    return finalTranscriptNote(outcome.session);
}

// An empty function is replaced here, so report can call write_ without a check; calling an empty
// std::function would throw.
SessionImport::ImportProgressPrinter::ImportProgressPrinter(Write write)
    : write_(write ? std::move(write) : Write([](const std::string& line) { Console::err(line); })) {}

// The step is the fraction's whole tenths: 0.37 gives 3 and prints "Importing: 30 %", and a
// following 0.39 gives 3 again and returns. A jump from 0.37 to 0.62 prints 60 alone, without 40
// or 50. 1.7 is clamped to step 10, while infinity counts as 0.
void SessionImport::ImportProgressPrinter::report(double fraction) {
    // Within [0, 10] once clamped, so the conversion cannot overflow.
    const int step = std::isfinite(fraction) && fraction > 0 ? static_cast<int>(std::min(fraction, 1.0) * 10.0) : 0;
    {
        const MutexLock lock(mutex_);
        if (step <= last_) return;
        last_ = step;
    }
    // last_ starts at -1, so a first step of 0 gets past the check above and is recorded; this
    // test keeps it from printing "0 %".
    if (step >= 1) write_("Importing: " + std::to_string(step * 10) + " %");
}

std::string SessionImport::discussion() {
    return "The audio becomes the session's microphone track (channels mixed to mono) of an in-person meeting. "
           "Prints the new session's path on stdout once speaker labelling has ended. Exits 0 when the session was "
           "imported and labelled (or labelling was skipped because the speaker models are not installed), 3 when "
           "it was imported but speaker labelling failed, was skipped for another reason, or was cancelled, or "
           "when the file ends before its audio does and only what could be read of it was imported (printed on "
           "stderr), and 1 when nothing was imported. The session appears in the sessions folder only "
           "once it is complete; Ctrl-C during the import cancels it and removes its partial files.";
}

SessionImport::SessionImport(Services services) : services_(std::move(services)) {}

void SessionImport::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("audio-file", audioFile_,
                   "Path to an audio file (WAV, CAF, AIFF, M4A, MP3, or another format FFmpeg reads).")
        ->required()
        ->type_name("<audio-file>");
    addOptional(app, "--name", name_, "Session display name (default: the file name without its extension).",
                   "<name>");
    addOptional(app, "--directory", directory_,
                   "Session output root (default: AUREN_DATA_DIR or ~/.local/share/Auren/Sessions).", "<directory>");
    recognition_.configure(app);
    meetingLanguages_.configure(app);
    addOptional(app, "--vocabulary-file", vocabularyFile_,
                   "A JSON file of names and terms to recognize ({\"schemaVersion\": 1, \"strings\": [...]}).",
                   "<vocabulary-file>");
    app.add_flag("--no-transcribe", noTranscribe_,
                 "Import the audio without transcribing it (and without labelling speakers).");
    app.add_flag("--no-postprocess", noPostprocess_, "Skip speaker labelling after the import.");
}

void SessionImport::validate() {
    // A name of blanks alone trims to nothing and is refused like an empty one. Leaving the option
    // out is allowed: request then takes the name from the file.
    if (name_ && Unicode::trimmedWhitespace(*name_).empty()) throw ValidationError("--name must not be empty.");
    requireUTF8Path(audioFile_, "<audio-file>");
    if (directory_) requireUTF8Path(*directory_, "--directory");
    if (vocabularyFile_) requireUTF8Path(*vocabularyFile_, "--vocabulary-file");
    if (name_) requireUTF8Text(*name_, "--name");
    meetingLanguages_.validate(recognition_);
}

// Gives an empty list without the option and throws for a file that cannot be used. run calls it
// before the request exists, so a refused file ends the command before the import starts.
std::vector<std::string> SessionImport::readVocabulary() const {
    if (!vocabularyFile_) return {};
    const OptionFile file = OptionFile::read(*vocabularyFile_, "The vocabulary file", maximumVocabularyBytes, services_.env);
    std::optional<MeetingVocabulary> vocabulary;
    // Broken JSON and a wrong shape both leave the optional empty, so they get the same refusal as
    // a file that decodes with, say, schemaVersion 2.
    try {
        vocabulary = AurenJSON::decode<MeetingVocabulary>(file.bytes);
    } catch (const std::exception&) {
        vocabulary.reset();
    }
    if (!vocabulary || vocabulary->schemaVersion != 1) throw ValidationError(vocabularyRefusal);
    // The move is written out because a member of a local object is not moved on return by itself;
    // without it the strings would be copied.
    return std::move(vocabulary->strings);
}

SessionImportCommand::Request SessionImport::request(std::vector<std::string> vocabulary) const {
    SessionImportCommand::Request made;
    made.file = commandPath(audioFile_);
    if (name_) {
        made.name = *name_;
    } else {
        // stem drops the last extension only: "standup.final.m4a" gives "standup.final". A path
        // ending in a slash has an empty stem, which the fallback name covers.
        made.name = made.file.stem().string();
        if (made.name.empty()) made.name = "Imported meeting";
    }
    made.root = directory_ ? commandPath(*directory_) : AurenPaths::sessions();
    const MeetingLanguageOptions::Resolved languages = meetingLanguages_.resolved(recognition_, services_.speech);
    made.locale = languages.locale;
    made.languages = languages.languages;
    made.backend = recognition_.backend;
    made.vocabulary = std::move(vocabulary);
    made.transcribe = !noTranscribe_;
    if (made.transcribe) {
        // The model check may be an empty function, so it is tested before it is called; an empty
        // one counts as not installed.
        made.transcriptionFailureAdvice =
            importRetryNote(services_.finalTranscriptModelInstalled && services_.finalTranscriptModelInstalled());
    }
    // Labelling depends on the transcript, so --no-transcribe turns off both steps, while
    // --no-postprocess turns off this one alone.
    made.postprocess = !noTranscribe_ && !noPostprocess_;
    made.nameSource = name_ ? MeetingNameSource::user : MeetingNameSource::defaultName;
    made.pipeline = services_.pipeline;
    return made;
}

// Runs on the worker thread and blocks it until import and labelling have ended. The request is
// borrowed: run keeps it alive by waiting for the result.
std::int32_t SessionImport::work(const SessionImportCommand::Request& request, std::stop_token stop) const {
    Console::err("Importing " + withoutControlCharacters(request.file.filename().string()) + "\u2026");
    // Both printers are captured by reference in the callbacks below, so they have to stay in this
    // frame, declared ahead of the call.
    ImportProgressPrinter importing;
    SessionProgressPrinter labelling;
    // The diarizer is made only when speakers are to be labelled.
    const bool labels = request.transcribe && request.postprocess;
    PostProcessingServices services = toolPostProcessingServices(labels ? makeDiarizer({}, services_.env) : nullptr);
    // The command's own speech factory and environment replace those that
    // toolPostProcessingServices set, so these assignments must follow its call and precede the
    // move into run.
    services.makeSpeech = services_.makeSpeech;
    services.env = services_.env;
    const SessionImportCommand::Outcome outcome = SessionImportCommand::run(
        request, std::move(services),
        {.importing = [&importing](double fraction) { importing.report(fraction); },
         .labelling = [&labelling](const PostProcessingProgress& progress) { labelling.report(progress.message); }},
        stop);
    // The summary may name the file: no control character of its name reaches the terminal.
    if (outcome.summary) Console::err(withoutControlCharacters(*outcome.summary));
    // Asked again after the import, which can take long: the line then reflects what is installed
    // now, not what request found at the start.
    const bool finalTranscriptModel =
        services_.finalTranscriptModelInstalled && services_.finalTranscriptModelInstalled();
    if (const auto line = finalTranscriptLine(outcome, request.transcribe, finalTranscriptModel)) Console::err(*line);
    // This is the one line work writes to standard output, so a script can capture the path
    // without the progress text. It is printed for a nonzero exit code too.
    Console::out(outcome.session.string());
    return outcome.exitCode;
}

void SessionImport::run() {
    // Done before the interrupt handling exists, so a refused vocabulary or language choice throws
    // with no signal handling to take down.
    const SessionImportCommand::Request made = request(readVocabulary());
    // Declared before interrupts, whose callback refers to it: locals are destroyed in reverse
    // order, so the handling goes first and cannot reach a destroyed start.
    CancellableStart<std::int32_t> start;
    // From here on the first Ctrl-C (or SIGTERM) cancels the work; the
    // handling it installs is taken down on every way out.
    InterruptCancellation interrupts([] { Console::err(cancelNotice); }, [&start] { start.cancel(); });
    std::int32_t code = 0;
    // The lambda borrows this and made. That holds because get waits here until the work has
    // ended, and it also rethrows what the work threw.
    try {
        code = start.start(WorkerPool::current(), [this, &made](std::stop_token stop) { return work(made, stop); })
                   .get();
    } catch (const CancellationError&) {
        // Cancelled before the work began: nothing was made.
        interrupts.restore();
        throw AurenError::incomplete("The import was cancelled; nothing was imported.");
    } catch (...) {
        interrupts.restore();
        throw;
    }
    interrupts.restore();
    // Success returns normally. Another code, such as 3 for failed labelling, leaves as an
    // exception once work has already printed the summary and the path.
    if (code != ExitStatus::success) throw ExitCode(code);
}

}  // namespace auren
