/*
 * Builds the session group and hands the command tree one object for each command in it. Every
 * entry takes its name and help line from constants of the command's own class, so a rename there
 * carries through to here. The order of the calls is the order of the help table. Two measuring
 * commands are registered like the others and then taken out of the help listing, which leaves
 * them callable by name.
 */
#include "AurenCLI/Commands/Session/Session.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Session/SessionCleanAudio.hpp"
#include "AurenCLI/Commands/Session/SessionDeepTranscribe.hpp"
#include "AurenCLI/Commands/Session/SessionDelete.hpp"
#include "AurenCLI/Commands/Session/SessionDiarize.hpp"
#include "AurenCLI/Commands/Session/SessionEchoAnalyze.hpp"
#include "AurenCLI/Commands/Session/SessionEchoLabelCounts.hpp"
#include "AurenCLI/Commands/Session/SessionExport.hpp"
#include "AurenCLI/Commands/Session/SessionFixWords.hpp"
#include "AurenCLI/Commands/Session/SessionImport.hpp"
#include "AurenCLI/Commands/Session/SessionInspect.hpp"
#include "AurenCLI/Commands/Session/SessionLanguages.hpp"
#include "AurenCLI/Commands/Session/SessionList.hpp"
#include "AurenCLI/Commands/Session/SessionRecover.hpp"
#include "AurenCLI/Commands/Session/SessionRename.hpp"
#include "AurenCLI/Commands/Session/SessionRetranscribe.hpp"
#include "AurenCLI/Commands/Session/SessionScore.hpp"
#include "AurenCLI/Commands/Session/SessionSummarize.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"

namespace auren::Session {

void attach(CommandTree& tree, CLI::App& parent) {
    // The unqualified name and abstract are the constants of the Session namespace, not those of a
    // command.
    CLI::App& group = tree.group(parent, name, abstract);
    // The group's table, in help order; commands join it as they are built.
    tree.add(group, SessionInspect::name, SessionInspect::abstract, std::make_unique<SessionInspect>());
    // Ownership of the command object moves into the tree. Options are bound by reference to
    // fields of such an object, as SessionDelete::configure does, so it has to stay alive from the
    // declaration of its options until it has run.
    tree.add(group, SessionList::name, SessionList::abstract, std::make_unique<SessionList>());
    tree.add(group, SessionRecover::name, SessionRecover::abstract, std::make_unique<SessionRecover>());
    tree.add(group, SessionRetranscribe::name, SessionRetranscribe::abstract,
             std::make_unique<SessionRetranscribe>());
    tree.add(group, SessionDiarize::name, SessionDiarize::abstract, std::make_unique<SessionDiarize>());
    tree.add(group, SessionEchoAnalyze::name, SessionEchoAnalyze::abstract, std::make_unique<SessionEchoAnalyze>());
    // A measuring command: it runs when named, but the group's help leaves it out.
    tree.add(group, SessionEchoLabelCounts::name, SessionEchoLabelCounts::abstract,
             std::make_unique<SessionEchoLabelCounts>());
    // The lookup is by the name just registered and CLI11 throws when there is no such subcommand,
    // so this line has to come after the add above it. Only the help group changes; parsing is
    // untouched.
    group.get_subcommand(SessionEchoLabelCounts::name)->group("");
    tree.add(group, SessionImport::name, SessionImport::abstract, std::make_unique<SessionImport>());
    tree.add(group, SessionExport::name, SessionExport::abstract, std::make_unique<SessionExport>());
    // Also a measuring command, hidden as echo-label-stats is.
    tree.add(group, SessionScore::name, SessionScore::abstract, std::make_unique<SessionScore>());
    // As above, this needs the add before it, and it uses the same constant so that the two cannot
    // drift apart.
    group.get_subcommand(SessionScore::name)->group("");
    tree.add(group, SessionDelete::name, SessionDelete::abstract, std::make_unique<SessionDelete>());
    tree.add(group, SessionCleanAudio::name, SessionCleanAudio::abstract, std::make_unique<SessionCleanAudio>());
    tree.add(group, SessionLanguages::name, SessionLanguages::abstract, std::make_unique<SessionLanguages>());
    tree.add(group, SessionFixWords::name, SessionFixWords::abstract, std::make_unique<SessionFixWords>());
    tree.add(group, SessionDeepTranscribe::name, SessionDeepTranscribe::abstract,
             std::make_unique<SessionDeepTranscribe>());
    tree.add(group, SessionSummarize::name, SessionSummarize::abstract, std::make_unique<SessionSummarize>());
    tree.add(group, SessionRename::name, SessionRename::abstract, std::make_unique<SessionRename>());
}

}  // namespace auren::Session
