/*
 * Runs the echo analysis of one call from the command line, with Ctrl-C turned into a stop
 * request. The base class holds the path and the two flags that configure declares; run gathers
 * the stores and the printer the analysis needs, passes them to the analysis body under the
 * interrupt wrapper, and prints either the summary or JSON. A cancelled run and a non-zero outcome
 * both leave by throwing an exit code.
 */
#include "AurenCLI/Commands/Session/SessionEchoAnalyze.hpp"

#include <memory>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/EvalInterrupt.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionEchoAnalyzeCommand.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

std::string SessionEchoAnalyze::discussion() {
    return "For a call recorded on laptop speakers, the microphone also records the other people a moment after the "
           "system audio. This compares the two tracks and saves which moments of the microphone are echo in the "
           "meeting's echo/ folder; the speaker labels and the transcript files then leave those microphone words "
           "out. Nothing else changes: the speaker labels, their edits, the transcript and its word "
           "fixes stay as they are. Meetings post-processed after this version get it on their own. Exits 0 when "
           "done, also when there is nothing to change; 3 when the analysis was saved but the transcript files or a "
           "voice sample could not be updated; 1 when nothing could be done (the reason is printed), also when "
           "another final transcript, meeting summary or echo analysis is running: one runs at a time on this "
           "computer. Ctrl-C stops it; running it again finishes what was left.";
}

void SessionEchoAnalyze::configure(CLI::App& app) {
    declare(app, discussion(),
            {.path = "Path to a finished .auren folder, or a session ID.",
             .force = "Analyse the audio again even when the saved analysis matches it.",
             .json = "Print the result as JSON."});
}

void SessionEchoAnalyze::run() {
    // The path is resolved before the interrupt wrapper starts, so a session that cannot be found
    // fails here as an ordinary error.
    const SessionEchoAnalyzeCommand::Request request{SessionLocator::resolve(path_, AurenPaths::sessions()), force_,
                                                     DeepTranscriptionLock::file(), SystemEnv::host()};
    const auto profiles = std::make_shared<const SpeakerProfileStore>(AurenPaths::speakerProfiles(), request.env);
    const VoiceSampleSource voiceSamples = cliVoiceSamples(request.env);
    const VolumeFreeSpace freeSpace;
    // The progress callback captures this printer by reference, so it must be declared outside the
    // wrapped call and outlive it.
    ProgressPrinter printer;
    // Declared outside the try block because the printing below needs it; it is read only when the
    // body returned normally.
    SessionEchoAnalyzeCommand::Outcome outcome;
    try {
        outcome = EvalInterrupt::run<SessionEchoAnalyzeCommand::Outcome>([&](std::stop_token stop) {
            return SessionEchoAnalyzeCommand::run(
                request, voiceSamples, profiles, freeSpace, [&printer](const std::string& text) { printer.report(text); },
                std::move(stop));
        });
    } catch (const CancellationError&) {
        // No outcome is printed for a stopped run, even with --json: the message goes to standard
        // error and the exit code follows the signal, so Ctrl-C (signal 2) gives 128 + 2 = 130.
        Console::err(SessionEchoAnalyzeCommand::cancellationMessage);
        throw ExitCode(EvalInterrupt::lastExitCode());
    }
    if (json_) {
        Console::json(outcome);
    } else {
        Console::out(outcome.summary);
    }
    // Thrown after printing, so a partial result with code 3 still shows its summary or JSON
    // first.
    if (outcome.exitCode != 0) throw ExitCode(outcome.exitCode);
}

}  // namespace auren
