/*
 * Measures how far a session's speaker labels agree with an Otter export of the same audio. The
 * collar is checked before a file is opened; run() then reads the export, checks that it is text,
 * and only after that resolves the session and has it scored, so an unusable export is refused
 * before the session path is looked at.
 */
#include "AurenCLI/Commands/Session/SessionScore.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>

#include "AurenCLI/Commands/Session/OptionFile.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Workspace/Speakers/SessionScorer.hpp"

namespace auren {

void SessionScore::configure(CLI::App& app) {
    setDiscussion(app, discussion);
    app.add_option("path", path_, "Path to a .auren folder with speaker labels, or a session ID.")
        ->required()
        ->type_name("<path>");
    app.add_option("--otter", otter_, "Otter's plain-text transcript export for the same audio.")
        ->required()
        ->type_name("<otter>");
    app.add_option("--collar", collar_, "Seconds around each Otter turn boundary that are not scored.")
        ->capture_default_str()
        ->type_name("<collar>");
    app.add_flag("--json", json_, "Print the scores as JSON.");
}

void SessionScore::validate() {
    // Finiteness needs its own test, since NaN < 0 is false and NaN would pass the second one. 0
    // is accepted.
    if (!std::isfinite(collar_) || collar_ < 0) throw ValidationError(collarRefusal);
}

void SessionScore::run() {
    // The limit handed over is 67,108,864 bytes, which is 64 MiB.
    const OptionFile otter = OptionFile::read(otter_, "The Otter transcript", maximumOtterBytes, SystemEnv::host());
    if (!UTF8::isValid(otter.bytes)) throw ValidationError(notTextRefusal);
    const std::filesystem::path session = SessionLocator::resolveFolder(path_, AurenPaths::sessions());
    const SessionScorer::Report report = SessionScorer::score(session, otter.bytes, collar_, SystemEnv::host());
    // One report feeds both forms, so they cannot differ in what was scored.
    if (json_) {
        Console::json(report);
    } else {
        for (const std::string& line : report.summaryLines()) Console::out(line);
    }
}

}  // namespace auren
