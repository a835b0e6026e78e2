/*
 * Marks a speaker as the user by resolving the typed speaker against the loaded session and
 * running a MarkSelf command over that load. The command carries just the speaker's ID and the
 * learn-voice flag, so which person is meant is settled where the command is carried out, not
 * here.
 */
#include "AurenCLI/Commands/Speakers/SpeakersMe.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren {

void SpeakersMe::configure(CLI::App& app) {
    setDiscussion(app,
                  "The first time, Murmel creates the person who is you with your account's full name; rename it "
                  "with murmel people rename. --learn-voice learns your voice as murmel speakers link does.");
    SpeakerArguments::session(app, session_);
    app.add_option("speaker", speaker_, "The speaker who is you.")->required()->type_name("<speaker>");
    app.add_flag("--learn-voice", learnVoice_, "Learn your voice from this speaker (needs Remember voices on).");
}

void SpeakersMe::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string speakerID = SpeakerCommand::listedSpeaker(speaker_, loaded.view);
    SpeakerCommand::run(SpeakerEditCommand::MarkSelf{speakerID, learnVoice_}, loaded);
}

}  // namespace auren
