#include "AurenCLI/Commands/Speakers/SpeakersReject.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren {

void SpeakersReject::configure(CLI::App& app) {
    setDiscussion(app,
                  "Murmel stops suggesting that person for the speaker, and unlinks the speaker if it was linked to "
                  "them (the speaker keeps its name; rename it or clear it with murmel speakers rename).");
    SpeakerArguments::session(app, session_);
    app.add_option("speaker", speaker_, "The speaker.")->required()->type_name("<speaker>");
    app.add_option("person", person_, "The person the speaker is not (an ID or a name).")
        ->required()
        ->type_name("<person>");
}

void SpeakersReject::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string speakerID = SpeakerCommand::listedSpeaker(speaker_, loaded.view);
    std::string profileID = PeopleCommand::profileID(person_, loaded.store);
    SpeakerCommand::run(SpeakerEditCommand::Reject{speakerID, std::move(profileID)}, loaded);
}

}  // namespace auren
