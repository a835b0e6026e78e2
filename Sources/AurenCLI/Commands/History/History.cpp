/*
 * Builds the history command group and opens the store its subcommands work on. attach creates the
 * group under the parent, hands each subcommand to the command tree along with the environment,
 * then sets the group's own help text. The subcommands later call store to reach the same
 * dictation history path.
 */
#include "AurenCLI/Commands/History/History.hpp"

#include <CLI/CLI.hpp>

#include <memory>

#include "AurenCLI/Commands/History/HistoryClear.hpp"
#include "AurenCLI/Commands/History/HistoryList.hpp"
#include "AurenCLI/Commands/History/HistoryRerun.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"

namespace auren::History {

std::string discussion() {
    return "The app records each finished dictation (the text, the text as heard, the app, the language, and what "
           "happened to it) in ~/.local/share/Auren/History/dictations.jsonl, for as long as its History setting "
           "says (30 days unless changed), with its audio in History/audio unless the app's settings say not to "
           "keep it. Nothing is sent anywhere.";
}

// Each call builds a new store on the same path, so callers share the file and not an object.
DictationHistoryStore store(const SystemEnv& env) {
    return DictationHistoryStore(AurenPaths::dictationHistory(), env);
}

// The list and clear commands keep a reference to env, so it must outlive them.
void attach(CommandTree& tree, CLI::App& parent, const SystemEnv& env) {
    CLI::App& group = tree.group(parent, name, abstract);
    // The group's table, in help order.
    tree.add(group, HistoryList::name, HistoryList::abstract, std::make_unique<HistoryList>(env));
    tree.add(group, HistoryClear::name, HistoryClear::abstract, std::make_unique<HistoryClear>(env));
    tree.add(group, HistoryRerun::name, HistoryRerun::abstract,
             std::make_unique<HistoryRerun>(env, HistoryRerun::Services::live(env)));
    // Last: a subcommand takes its group's help layout when it is added, and
    // this text is the group's own.
    setDiscussion(group, discussion());
}

}  // namespace auren::History
