/*
 * Builds the `speakers` group: attach creates it under the parent, adds one object for each
 * subcommand and finally sets the shared help text that discussion returns. The order of the calls
 * matters, since it gives the order in the help and decides which help text the subcommands take
 * over.
 */
#include "AurenCLI/Commands/Speakers/Speakers.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakersAssign.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersEmbed.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersExclude.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersLink.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersList.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersMe.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersMerge.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersReject.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersRename.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersSplit.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersUndo.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren::Speakers {

// The compiler joins these pieces into one string with nothing between them, so each piece but the
// last ends in its own space: "or " before "its name" is what keeps the two words apart.
std::string discussion() {
    return "<session> is the path to a .auren folder, or a session ID in the sessions folder (AUREN_DATA_DIR, or "
           "~/.local/share/Auren/Sessions). "
           "<speaker> is a speaker ID (system:S2), its engine label (S2), its number (3 or \"Speaker 3\"), its "
           "name, or unknown. "
           "<turn> is a turn ID (T12) or a time inside the turn (01:12:03, 12:03.5, or 723.5 seconds); add --track "
           "mic or --track system when both tracks speak then. "
           "<person> is a person's ID or unique name from murmel people list. "
           "Each change is checked against the labels it was worked out on and refused if they changed meanwhile, "
           "is saved in the session's edit journal (murmel speakers undo reverts it), and rewrites the session's "
           "exports. "
           "A person's voice sample learned from the session is updated when a change affects it.";
}

// Each command is handed over as a unique_ptr, so the tree owns it from then on. A new command
// needs its own add call here, at the place it should have in the help.
void attach(CommandTree& tree, CLI::App& parent) {
    CLI::App& group = tree.group(parent, name, abstract);
    // The group's table, in help order.
    tree.add(group, SpeakersList::name, SpeakersList::abstract, std::make_unique<SpeakersList>());
    tree.add(group, SpeakersRename::name, SpeakersRename::abstract, std::make_unique<SpeakersRename>());
    tree.add(group, SpeakersMerge::name, SpeakersMerge::abstract, std::make_unique<SpeakersMerge>());
    tree.add(group, SpeakersAssign::name, SpeakersAssign::abstract, std::make_unique<SpeakersAssign>());
    tree.add(group, SpeakersSplit::name, SpeakersSplit::abstract, std::make_unique<SpeakersSplit>());
    tree.add(group, SpeakersExclude::name, SpeakersExclude::abstract, std::make_unique<SpeakersExclude>());
    tree.add(group, SpeakersUndo::name, SpeakersUndo::abstract, std::make_unique<SpeakersUndo>());
    tree.add(group, SpeakersLink::name, SpeakersLink::abstract, std::make_unique<SpeakersLink>());
    tree.add(group, SpeakersMe::name, SpeakersMe::abstract, std::make_unique<SpeakersMe>());
    tree.add(group, SpeakersReject::name, SpeakersReject::abstract, std::make_unique<SpeakersReject>());
    // The app's worker, hidden from the group's help.
    tree.add(group, SpeakersEmbed::name, SpeakersEmbed::abstract, std::make_unique<SpeakersEmbed>());
    // CLI11 leaves a subcommand with an empty group name out of the help but still parses it. The
    // lookup by name throws when there is no such subcommand, so it has to follow the add above.
    group.get_subcommand(SpeakersEmbed::name)->group("");
    // Last: a subcommand takes its group's help layout when it is added, and
    // this text is the group's own.
    setDiscussion(group, discussion());
}

}  // namespace auren::Speakers
