/*
 * Runs the audio cleanup rule for one meeting and reports what it decided. The text of
 * --older-than is checked and normalised while options are parsed, its range is checked when the
 * command runs, and only then is the session resolved and the request built. The decision and the
 * deletion both belong to SessionAudioCleanupCommand; this class prints the outcome and turns its
 * exit code into the status of the process.
 */
#include "AurenCLI/Commands/Session/SessionCleanAudio.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <system_error>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/SessionAudioCleanupCommand.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"

namespace auren {

std::string SessionCleanAudio::decimalDays(std::string& text) {
    // The parser alone would read "010" as octal, "0x10" as hexadecimal and a
    // number beyond 64 bits as the largest one; only plain decimal digits
    // with an optional sign pass, rewritten as the value they name.
    const std::string_view digits = text.starts_with('+') ? std::string_view(text).substr(1) : std::string_view(text);
    std::int64_t value = 0;
    // from_chars reads base ten and accepts a minus but no plus, which is why a plus is cut off
    // above. Comparing end with the end of the text refuses leftovers: "30d" stops at the d and
    // "0x10" at the x. A number beyond 64 bits comes back as an error instead of being clamped.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return "Could not convert: --older-than = " + text;
    }
    // The text is changed in place because the parser converts it afterwards. "+030" becomes "30"
    // and "010" becomes "10"; "-5" stays as it is and is refused later by run().
    text = std::to_string(value);
    return {};
}

std::string SessionCleanAudio::discussion() {
    return "What the app's automatic audio cleanup runs. Under the meeting's processing lease, the meeting must be at "
           "least --older-than days old, complete or recovered with a readable transcript and readable "
           "meeting.json, and have its speakers labelled with no language left to detect; then its audio is "
           "deleted for good, as `session delete --audio-only` does, and its transcript, speaker labels and "
           "transcript files are kept. A deletion that began and did not finish is finished whatever the "
           "meeting's age. --dry-run decides the same way and deletes nothing. Exits 0 when the audio is gone (or "
           "would be), 3 when it stays (the reason is printed), and 1 when nothing could be done, also when "
           "another final transcript, summary, echo analysis or cleanup runs: one runs at a time on this "
           "computer.";
}

void SessionCleanAudio::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to a finished .auren folder, or a session ID.")
        ->required()
        ->type_name("<path>");
    // A transform rather than a plain check, since decimalDays rewrites the text; a returned
    // message that is not empty refuses the option.
    app.add_option("--older-than", olderThan_, "The meeting must be at least this many days old.")
        ->required()
        ->transform(CLI::Validator(decimalDays, ""))
        ->type_name("<older-than>");
    app.add_flag("--dry-run", dryRun_, "Decide as a run would and print it; delete nothing.");
    app.add_flag("--json", json_, "Print the result as JSON.");
}

void SessionCleanAudio::run() {
    // decimalDays judges only the form, so 0 and negative numbers get this far and are stopped
    // before the session is looked up.
    if (olderThan_ < 1) throw ValidationError("--older-than must be at least 1.");
    const SessionAudioCleanupCommand::Request request{.session = SessionLocator::resolve(path_, AurenPaths::sessions()),
                                                      .olderThanDays = olderThan_,
                                                      .jobLock = DeepTranscriptionLock::file(),
                                                      .now = SystemEnv::host().wallNow(),
                                                      .dryRun = dryRun_,
                                                      .env = SystemEnv::host()};
    const SessionAudioCleanupCommand::Outcome outcome = SessionAudioCleanupCommand::run(request);
    if (json_) {
        Console::json(outcome);
    } else {
        Console::out(outcome.summary());
    }
    // Thrown after the printing, so the reason is shown also when the audio stays.
    if (const int status = outcome.exitCode(); status != ExitStatus::success) throw ExitCode(status);
}

}  // namespace auren
