/*
 * Writes the people store as a JSON document to standard output or to a new file. A run settles
 * whether the output may receive voiceprints, builds the whole document in memory, and only then
 * warns and writes, so a failure while building leaves no partial output.
 */
#include "AurenCLI/Commands/People/PeopleExportCommand.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"

namespace auren {

void PeopleExportCommand::configure(CLI::App& app) {
    setDiscussion(app,
                  "Names, meetings, and sample details only; with --include-voiceprints also each sample's voiceprint "
                  "(biometric data), which is never printed to a terminal. --output writes a new file (never over an "
                  "existing one).");
    app.add_option_function<std::string>(
           "-o,--output", [this](const std::string& path) { output_ = path; },
           "Write to this new file instead of stdout.")
        ->type_name("<path>");
    app.add_flag("--include-voiceprints", includeVoiceprints_,
                 "Include each voice sample's voiceprint (biometric data).");
}

void PeopleExportCommand::validate() {
    // Checked while the arguments are validated, before the store is read.
    if (output_) requireUTF8Path(*output_, "--output");
}

void PeopleExportCommand::run() {
    // Asked before the store is loaded. The refusal needs all three conditions: a pipe or a
    // redirected standard output may receive voiceprints, and a terminal may show an export
    // without them.
    if (includeVoiceprints_ && !output_ && ::isatty(STDOUT_FILENO) == 1) {
        throw AurenError::invalidInput("Voiceprints are not printed to a terminal; use --output FILE.");
    }
    const SpeakerProfileStore store = PeopleCommand::store();
    const Date now = SystemEnv::host().wallNow();
    const std::string document = VoiceProfileService::exportPeople(store, includeVoiceprints_, now) + "\n";
    // The warning goes to standard error, so it does not mix into a document that is being piped.
    if (includeVoiceprints_) Console::err(voiceprintsWarning);
    if (!output_) {
        Console::write(document, Console::Stream::output);
        return;
    }
    const std::filesystem::path target = commandPath(*output_);
    SessionExports::writeNewFile(document, target, SystemEnv::host());
    // Reached only after the write has succeeded, so a printed path stands for a finished file. In
    // this branch standard output carries the path and not the document.
    Console::out(target.string());
}

}  // namespace auren
