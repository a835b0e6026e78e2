/*
 * Prints the before and after word counts of the echo rule for a list of calls. The paths are
 * passed on as typed, along with the default sessions folder, and a single report object supplies
 * the JSON, the text lines and the exit code, so the two output forms describe the same
 * measurement.
 */
#include "AurenCLI/Commands/Session/SessionEchoLabelCounts.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/SessionEchoLabelStats.hpp"

namespace auren {

std::string SessionEchoLabelCounts::discussion() {
    return "For each call given, compares the microphone words the speaker labels count as the user's under the "
           "acoustic echo word rule before the evidence requirement and under the rule now, and prints one line per "
           "session and a total. Prints counts only: never transcript text, names or word times. Only reads; a "
           "meeting that is recording is not read, and an argument that names no session is listed by its place "
           "(\"#3: not measured\") without its path. Exits 1 when no session could be measured.";
}

void SessionEchoLabelCounts::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("paths", paths_, "Paths to finished .auren folders, or session IDs.")
        ->required()
        ->type_name("<paths>");
    app.add_flag("--json", json_, "Print the counts as JSON.");
}

void SessionEchoLabelCounts::run() {
    // Arguments are not resolved here: the report lists one that names no session by its place,
    // where a failed lookup in this method would end the whole command.
    const SessionEchoLabelStats::Report report =
        SessionEchoLabelStats::report(paths_, AurenPaths::sessions(), SystemEnv::host());
    if (json_) {
        Console::json(report);
    } else {
        for (const std::string& line : report.lines()) Console::out(line);
    }
    // Comes after the output, so the lines for unmeasured sessions are still printed when the
    // command fails.
    if (report.exitCode() != 0) throw ExitCode(report.exitCode());
}

}  // namespace auren
