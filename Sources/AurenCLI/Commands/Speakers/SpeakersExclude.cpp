#include "AurenCLI/Commands/Speakers/SpeakersExclude.hpp"

#include <CLI/CLI.hpp>

#include <utility>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"

namespace auren {

void SpeakersExclude::configure(CLI::App& app) {
    SpeakerArguments::session(app, session_);
    SpeakerArguments::turns(app, "turns", turns_, "The turns to exclude (IDs or times).");
    SpeakerArguments::optionalText(app, "--track", track_, "The track (mic or system) for turns given as times.",
                                   "<track>");
}

void SpeakersExclude::validate() {
    if (turns_.empty()) throw ValidationError("Name at least one turn.");
}

void SpeakersExclude::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    std::vector<std::string> turnIDs = SpeakerCommand::turnIDs(turns_, track_, loaded.view);
    const SpeakerEditAction action{SpeakerEditAction::ExcludeFromEnrollment{std::move(turnIDs)}};
    SpeakerCommand::run(SpeakerEditCommand::Edit{{action}}, loaded);
}

}  // namespace auren
