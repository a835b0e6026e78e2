/*
 * Resolves the typed turns against the session loaded first, then submits them as one exclude
 * action in a single edit made over that same loaded state.
 */
#include "AurenCLI/Commands/Speakers/SpeakersExclude.hpp"

#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"

namespace auren {

void SpeakersExclude::configure(CLI::App& app) { declare(app, "The turns to exclude (IDs or times)."); }

void SpeakersExclude::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const SpeakerEditAction action{SpeakerEditAction::ExcludeFromEnrollment{turnIDs(loaded)}};
    SpeakerCommand::run(SpeakerEditCommand::Edit{{action}}, loaded);
}

}  // namespace auren
