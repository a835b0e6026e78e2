/*
 * Makes a new final transcript of one meeting while holding the job lock that lets a single such
 * pass run at a time. The run resolves the session, takes the lock, notes the current transcript
 * id, and then does the work inside EvalInterrupt, which supplies the stop token. Progress reaches
 * standard error through ProgressPrinter while the work goes on. An outcome is printed by
 * PostProcessingOutcomePrinter; a cancellation is instead explained by comparing the transcript
 * ids from before and after. Both of these paths release the lock before they throw an exit code.
 */
#include "AurenCLI/Commands/Session/SessionDeepTranscribe.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/EvalInterrupt.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"

namespace auren {

namespace {

// The session's current transcript id; none when it cannot be read.
std::optional<std::string> deepCurrentTranscriptID(const std::filesystem::path& session) {
    try {
        return SessionArchive::currentTranscriptID(session, SystemEnv::host());
    } catch (...) {
        // Without this rethrow a cancellation would look like a session that has no readable
        // transcript.
        if (isCancellation(std::current_exception())) throw;
        return std::nullopt;
    }
}

}  // namespace

SessionDeepTranscribe::ProgressPrinter::ProgressPrinter(SessionProgressPrinter::Write write)
    : lines_(std::move(write)) {}

// Other stages pass their message with no fraction, so their own progress is never shown as a
// percentage of the transcription.
void SessionDeepTranscribe::ProgressPrinter::report(const PostProcessingProgress& progress) {
    // Only the deep transcription's own fraction is shown.
    lines_.report(progress.message, progress.stage == PostProcessingStage::deepTranscription ? progress.fraction
                                                                                            : std::nullopt);
}

// The text is put together at each call because the model's name depends on the environment.
std::string SessionDeepTranscribe::discussion() {
    // The model named is the one set-up installs: the built-in one, or the
    // file of the user's own that AUREN_WHISPER_MODEL_FILE names.
    return "Every track of the meeting's saved audio is transcribed again on this computer with the deep "
           "transcription model, " +
           WhisperModelChoice::of(SystemEnv::host()).displayName() +
           ", run by whisper.cpp (install it with murmel setup --whisper); the model is prompted with the meeting's "
           "name, your word list and the names of the people you know. Passages written over silence where the "
           "recorded transcript has no words, and runs of three or more identical passages, are left out. The result becomes a new version of the transcript; the one "
           "before is kept. Live corrections and meeting word fixes are applied to it, speakers are labelled again "
           "(names carry over), and the transcript files are rewritten. Nothing leaves this computer. Running it "
           "again keeps a transcript the model already made; --force transcribes again. It is tuned for English "
           "meetings: a meeting in another language keeps the live transcript unless --any-language (to try it "
           "anyway); meetings in several languages are not supported. A meeting whose speaker labels were edited "
           "is not transcribed again unless --force (names carry over). Exits 0 when done (also when the speaker "
           "models are not installed), 3 when the transcript files were written but the meeting could not be "
           "transcribed again or speaker labelling was skipped or failed (it is printed), and 1 when nothing could "
           "be done (the model is not installed, the audio was deleted, the meeting is not in English or in "
           "several languages, or another pass is running: one runs at a time on this computer).";
}

void SessionDeepTranscribe::configure(CLI::App& app) {
    // The path, --force and --json are declared by the shared base with the wording given here;
    // the callback adds the one option that belongs to this command alone.
    declare(app, discussion(),
            {.path = "Path to a .auren folder, or a session ID.",
             .force = "Transcribe again even when the model already made the transcript, and replace edited speaker "
                      "labels (names carry over).",
             .json = "Print the post-processing record as JSON."},
            [this](CLI::App& options) {
                options.add_flag("--any-language", anyLanguage_,
                                 "Transcribe a meeting in one language other than English too (not validated on real "
                                 "recordings; for trying it).");
            });
}

void SessionDeepTranscribe::run() {
    const std::filesystem::path session = SessionLocator::resolve(path_, AurenPaths::sessions());
    // The holder records who has the lock: this process, the session's id and whether the run was
    // forced.
    const DeepTranscriptionLock::Holder holder{static_cast<std::int32_t>(::getpid()),
                                               SessionFiles::sessionID(session, SystemEnv::host()), force_, std::nullopt};
    const auto taken = DeepTranscriptionLock::take(holder, DeepTranscriptionLock::file(), std::chrono::seconds(2),
                                                   {.env = SystemEnv::host()});
    // Nothing has been changed at this point, so a busy lock ends the command with no cleanup to
    // do.
    if (!taken) throw AurenError::unavailable(DeepTranscriptionLock::busyMessage);

    const SessionDeepTranscribeCommand::Request request{session, force_, anyLanguage_};
    // Read with the lock already held and before the work starts, so that a later difference in
    // the id can be put down to this run.
    const std::optional<std::string> before = deepCurrentTranscriptID(session);
    // Declared outside the interruptible call because the progress callback keeps a reference to
    // it; it has to outlive the whole run.
    ProgressPrinter printer;
    SessionDeepTranscribeCommand::Outcome outcome;
    try {
        outcome = EvalInterrupt::run<SessionDeepTranscribeCommand::Outcome>([&](std::stop_token stop) {
            // The diarizer and the other services are made inside the interruptible call, so an
            // interrupt that comes during their construction is handled there too.
            PostProcessingServices services = toolPostProcessingServices(makeDiarizer({}, SystemEnv::host()));
            services.deepTranscription = makeDeepTranscriptionDependencies();
            return SessionDeepTranscribeCommand::run(
                request, std::move(services),
                [&printer](const PostProcessingProgress& progress) { printer.report(progress); }, std::move(stop));
        });
    } catch (const CancellationError&) {
        // The id is read a second time once the work has stopped. The same id twice means the old
        // transcript is still the current one; a different id means a new version was put in place
        // before the stop took effect.
        Console::err(SessionDeepTranscribeCommand::cancellationMessage(before, deepCurrentTranscriptID(session)));
        taken->release();
        // The status is 128 plus the signal number, so Ctrl-C, which is signal 2, gives 130.
        throw ExitCode(EvalInterrupt::lastExitCode());
    }

    // jsonProblem is left at its default, so with --json a run that was not done also puts its
    // summary on standard error. print is used rather than printAndEnd because the lock is still
    // to be released before the exit code is thrown.
    const std::int32_t status = PostProcessingOutcomePrinter::print(
        {outcome.record, outcome.exitCode, outcome.summary, session, json_});
    taken->release();
    if (status != ExitStatus::success) throw ExitCode(status);
}

}  // namespace auren
