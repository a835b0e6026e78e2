/*
 * Runs an Undo command that carries no data: the only input is the session, and no change is
 * picked out here.
 */
#include "AurenCLI/Commands/Speakers/SpeakersUndo.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"

namespace auren {

void SpeakersUndo::configure(CLI::App& app) { SpeakerArguments::session(app, session_); }

void SpeakersUndo::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    SpeakerCommand::run(SpeakerEditCommand::Undo{}, loaded);
}

}  // namespace auren
