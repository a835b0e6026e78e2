/*
 * Records that a speaker is not a given person, resolving the speaker from the loaded view and the
 * person from the loaded store before running one Reject command.
 */
#include "AurenCLI/Commands/Speakers/SpeakersReject.hpp"

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"

namespace auren {

void SpeakersReject::configure(CLI::App& app) {
    declare(app,
            "Murmel stops suggesting that person for the speaker, and unlinks the speaker if it was linked to "
            "them (the speaker keeps its name; rename it or clear it with murmel speakers rename).",
            {.speaker = "The speaker.", .person = "The person the speaker is not (an ID or a name)."});
}

void SpeakersReject::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string speakerID = SpeakerCommand::listedSpeaker(speaker_, loaded.view);
    // Asks for the ID of a profile, where link asks for a target that may also be a new person.
    std::string profileID = PeopleCommand::profileID(person_, loaded.store);
    SpeakerCommand::run(SpeakerEditCommand::Reject{speakerID, std::move(profileID)}, loaded);
}

}  // namespace auren
