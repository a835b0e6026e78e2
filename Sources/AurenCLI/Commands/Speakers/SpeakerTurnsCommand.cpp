/*
 * Collects the turn arguments and the optional track at parse time, and turns them into turn IDs
 * only once a command has loaded the labels to look them up in.
 */
#include "AurenCLI/Commands/Speakers/SpeakerTurnsCommand.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"

namespace auren {

void SpeakerTurnsCommand::validate() {
    if (turns_.empty()) throw ValidationError("Name at least one turn.");
}

void SpeakerTurnsCommand::declare(CLI::App& app, const std::string& turnsHelp,
                                  const std::function<void(CLI::App&)>& more) {
    SpeakerArguments::session(app, session_);
    SpeakerArguments::turns(app, "turns", turns_, turnsHelp);
    // `more` is empty by default, and calling an empty std::function throws.
    if (more) more(app);
    SpeakerArguments::optionalText(app, "--track", track_, "The track (mic or system) for turns given as times.",
                                   "<track>");
}

std::vector<std::string> SpeakerTurnsCommand::turnIDs(const LoadedSpeakers& loaded) const {
    return SpeakerCommand::turnIDs(turns_, track_, loaded.view);
}

}  // namespace auren
