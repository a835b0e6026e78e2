/*
 * Links a speaker to a person in one pass: the session is loaded once, both typed arguments are
 * resolved against that one load, and the resulting link command is run over it. The learn-voice
 * flag is only carried along in the command; nothing here acts on it.
 */
#include "AurenCLI/Commands/Speakers/SpeakersLink.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"

namespace auren {

void SpeakersLink::configure(CLI::App& app) {
    declare(app,
            "<person> is a person's ID or unique name (murmel people list), or new:NAME for a new person. The "
            "speaker is named after the person too, so the meeting keeps the name if the person is forgotten "
            "later. With --learn-voice and Remember voices on (murmel people remember on), the person's voice "
            "is learned from this speaker's clear turns (2 s or longer, not overlapped) so later meetings can "
            "suggest them. Only learn the voices of people who agreed to it. Learning needs the speaker models "
            "and the meeting's audio.",
            {.speaker = "The speaker to link.", .person = "A person's ID or name, or new:NAME."});
    app.add_flag("--learn-voice", learnVoice_,
                 "Learn the person's voice from this speaker (needs Remember voices on).");
}

void SpeakersLink::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string speakerID = SpeakerCommand::listedSpeaker(speaker_, loaded.view);
    // Left non-const so that the std::move below really moves it; a const target would be copied
    // without any warning.
    ProfileTarget target = PeopleCommand::target(person_, loaded.store);
    SpeakerCommand::run(SpeakerEditCommand::Link{speakerID, std::move(target), learnVoice_}, loaded);
}

}  // namespace auren
