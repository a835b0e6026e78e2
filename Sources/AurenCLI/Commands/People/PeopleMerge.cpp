/*
 * Merges one person into another and reports it under the kept person's name. run resolves both
 * arguments to IDs, reads the database as it stands, makes the change through
 * PeopleCommand::runChange, then loads the store again for the name to print.
 */
#include "AurenCLI/Commands/People/PeopleMerge.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

#include <CLI/CLI.hpp>

#include <optional>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"

namespace auren {

void PeopleMerge::configure(CLI::App& app) {
    setDiscussion(app,
                  "The first person's voice samples move to the second, which keeps its name; the first is removed. "
                  "People whose samples come from different speaker models cannot be merged.");
    app.add_option("person", person_, "The person to merge (an ID or a name).")->required()->type_name("<person>");
    app.add_option("into", into_, "The person to keep (an ID or a name).")->required()->type_name("<into>");
}

void PeopleMerge::run() {
    const SpeakerProfileStore store = PeopleCommand::store();
    const std::string from = PeopleCommand::profileID(person_, store);
    const std::string into = PeopleCommand::profileID(into_, store);
    // Has to be read before the merge: noteCalibrationReset at the end is given this earlier state
    // together with the changed store.
    const std::optional<SpeakerProfileDatabase> before = PeopleCommand::loadedOrNone(store);
    PeopleCommand::runChange([&] { VoiceProfileService::merge(from, into, store, AurenPaths::sessions(), SystemEnv::host()); });

    const SpeakerProfileDatabase after = store.load();
    // The ID stands in for the name if the reloaded database holds no person with it, so the
    // outcome line still says who was kept.
    std::string kept = into;
    for (const SpeakerProfile& person : after.profiles) {
        if (person.id == into) {
            kept = person.displayName;
            break;
        }
    }
    Console::out("Merged " + shownInput(person_) + " into " + shownInput(kept) + ".");
    PeopleCommand::noteCalibrationReset(before, store);
}

}  // namespace auren
