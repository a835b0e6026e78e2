/*
 * Reads one session and prints it in one of two forms, JSON or text lines, both built from the
 * same load and the same turns flag. No edit command is built on either path.
 */
#include "AurenCLI/Commands/Speakers/SpeakersList.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerListing.hpp"
#include "AurenCLI/Console/Console.hpp"

namespace auren {

void SpeakersList::configure(CLI::App& app) {
    SpeakerArguments::session(app, session_);
    app.add_flag("--turns", turns_,
                 "Also list every turn: ID, time, track, speaker, score, flags, and its first 60 characters.");
    app.add_flag("--json", json_, "Print the speakers (and with --turns the turns) as JSON.");
}

void SpeakersList::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    if (json_) {
        Console::json(SpeakerListing(loaded, turns_));
    } else {
        for (const std::string& line : SpeakerCommand::listing(loaded, turns_)) Console::out(line);
    }
    // Runs after both forms, so choosing JSON does not hide the notes.
    SpeakerCommand::printNotes(loaded.snapshot.diagnostics());
}

}  // namespace auren
