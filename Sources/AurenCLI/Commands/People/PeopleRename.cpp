/*
 * Gives a person a new name: run resolves the typed person to an ID, renames by that ID in the
 * same store, and prints the outcome.
 */
#include "AurenCLI/Commands/People/PeopleRename.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"

namespace auren {

void PeopleRename::configure(CLI::App& app) {
    setDiscussion(app, "Meetings keep the name the person had when they were linked; new links use the new name.");
    app.add_option("person", person_, "The person (an ID or a name).")->required()->type_name("<person>");
    app.add_option("name", name_, "The new name.")->required()->type_name("<name>");
}

void PeopleRename::run() {
    const SpeakerProfileStore store = PeopleCommand::store();
    const std::string profileID = PeopleCommand::profileID(person_, store);
    VoiceProfileService::rename(profileID, name_, store);
    // The message shows the cleaned name rather than the raw argument, and falls back to the
    // argument when cleaning yields nothing.
    Console::out("Renamed " + shownInput(person_) + " to " + shownInput(cleanName(name_).value_or(name_)) + ".");
}

}  // namespace auren
