/*
 * Builds the `pronunciations` command group: it adds the list, set and remove commands to the tree
 * and then gives the group its own help text. The commands get the environment here but open the
 * store only when they run, so building the tree reads no pronunciation file.
 */
#include "AurenCLI/Commands/Pronunciations/Pronunciations.hpp"

#include <CLI/CLI.hpp>

#include <memory>

#include "AurenCLI/Commands/Pronunciations/PronunciationsList.hpp"
#include "AurenCLI/Commands/Pronunciations/PronunciationsRemove.hpp"
#include "AurenCLI/Commands/Pronunciations/PronunciationsSetEntry.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren::Pronunciations {

// The matching rules and the file's place are only described here, so a change to either must be
// repeated in this text.
std::string discussion() {
    return "Names and jargon no voice knows how to say: murmel pronunciations set Quorvex \"kwor vex\". Every voice "
           "(natural and system) of readings and of the tool's say and read commands says the word by its "
           "spelling, from the next part rendered. A word written in lower case matches in any case; one with a "
           "capital matches only as written. Only whole words match (\"Quorvexes\" does not). The list is "
           "~/.local/share/Auren/pronunciations.json; the app's reading settings edit it too.";
}

// Gives a new store object at each call; what callers share is the file at the default place.
PronunciationStore store(const SystemEnv& env) { return PronunciationStore(PronunciationStore::defaultURL(), env); }

// The tree takes over the command objects, and they refer to `env` without copying it, so `env`
// must outlive the tree.
void attach(CommandTree& tree, CLI::App& parent, const SystemEnv& env) {
    CLI::App& group = tree.group(parent, name, abstract);
    // The group's table, in help order.
    tree.add(group, PronunciationsList::name, PronunciationsList::abstract, std::make_unique<PronunciationsList>(env));
    tree.add(group, PronunciationsSetEntry::name, PronunciationsSetEntry::abstract,
             std::make_unique<PronunciationsSetEntry>(env));
    tree.add(group, PronunciationsRemove::name, PronunciationsRemove::abstract,
             std::make_unique<PronunciationsRemove>(env));
    // Last: a subcommand takes its group's help layout when it is added, and
    // this text is the group's own.
    setDiscussion(group, discussion());
}

}  // namespace auren::Pronunciations
