/*
 * Builds the people group of the command tree: it creates the group under the parent, hands it one
 * command object for each subcommand, and sets the group's help text. The order of the calls
 * matters, since additions fix the help order, the hidden command must exist before it can be
 * hidden, and the group's own text follows the last addition.
 */
#include "AurenCLI/Commands/People/People.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/People/PeopleCalibrate.hpp"
#include "AurenCLI/Commands/People/PeopleExportCommand.hpp"
#include "AurenCLI/Commands/People/PeopleForget.hpp"
#include "AurenCLI/Commands/People/PeopleList.hpp"
#include "AurenCLI/Commands/People/PeopleMerge.hpp"
#include "AurenCLI/Commands/People/PeopleRemember.hpp"
#include "AurenCLI/Commands/People/PeopleRename.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren::People {

// The adjacent literals join with no separator, so each piece but the last ends with its own
// space.
std::string discussion() {
    return "People are created when you link a speaker to a person (murmel speakers link or me). "
           "Their names carry across meetings whatever the Remember voices setting says. "
           "With Remember voices on (on for new installs), linking with --learn-voice learns a person's voice from "
           "that meeting, and later meetings suggest them (\"Maybe Jim\"). "
           "Voiceprints are biometric data: only remember people who agreed to it. "
           "They stay on this computer, in ~/.local/share/Auren/Speakers, which is not included in backups. "
           "murmel people calibrate measures the voice distances in your confirmed meetings and, with --apply, "
           "turns on automatic names. "
           "<person> is a person's ID or unique name.";
}

// Ownership of each command object passes to the add call. Configure methods such as
// PeopleForget's bind options to members, so the object has to live for as long as arguments are
// parsed.
void attach(CommandTree& tree, CLI::App& parent) {
    CLI::App& group = tree.group(parent, name, abstract);
    // The group's table, in help order.
    tree.add(group, PeopleList::name, PeopleList::abstract, std::make_unique<PeopleList>());
    tree.add(group, PeopleRemember::name, PeopleRemember::abstract, std::make_unique<PeopleRemember>());
    tree.add(group, PeopleRename::name, PeopleRename::abstract, std::make_unique<PeopleRename>());
    tree.add(group, PeopleMerge::name, PeopleMerge::abstract, std::make_unique<PeopleMerge>());
    tree.add(group, PeopleForget::name, PeopleForget::abstract, std::make_unique<PeopleForget>());
    tree.add(group, PeopleExportCommand::name, PeopleExportCommand::abstract, std::make_unique<PeopleExportCommand>());
    // Runs when named, left out of the group's help.
    tree.add(group, PeopleCalibrate::name, PeopleCalibrate::abstract, std::make_unique<PeopleCalibrate>());
    // CLI11 leaves a subcommand with an empty group name out of the help but still parses it. The
    // lookup throws for an unknown name, so it has to follow the addition above.
    group.get_subcommand(PeopleCalibrate::name)->group("");
    // Last: a subcommand takes its group's help layout when it is added, and
    // this text is the group's own.
    setDiscussion(group, discussion());
}

}  // namespace auren::People
