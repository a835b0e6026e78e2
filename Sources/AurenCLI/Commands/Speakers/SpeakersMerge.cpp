/*
 * Folds one speaker into another: both arguments are resolved to IDs against one load, compared,
 * and sent as a single Merge action in one edit.
 */
#include "AurenCLI/Commands/Speakers/SpeakersMerge.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

void SpeakersMerge::configure(CLI::App& app) {
    setDiscussion(app, "The speaker merged into keeps its name.");
    SpeakerArguments::session(app, session_);
    app.add_option("from", from_, "The speaker whose turns move.")->required()->type_name("<from>");
    app.add_option("into", into_, "The speaker they move to.")->required()->type_name("<into>");
}

void SpeakersMerge::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string from = SpeakerCommand::listedSpeaker(from_, loaded.view);
    const std::string into = SpeakerCommand::listedSpeaker(into_, loaded.view);
    // Compares the resolved IDs, not the typed text, so two different spellings that lead to the
    // same speaker are caught too. The throw comes before any edit is submitted.
    if (from == into) throw AurenError::invalidInput("Both name " + from + "; merge two different speakers.");
    const SpeakerEditAction action{SpeakerEditAction::Merge{from, into}};
    SpeakerCommand::run(SpeakerEditCommand::Edit{{action}}, loaded);
}

}  // namespace auren
