/*
 * Checks that there is something to remove, then lets WordListCommand::remove do the work and
 * Words::print show the report and set the exit status.
 */
#include "AurenCLI/Commands/Words/WordsRemove.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

void WordsRemove::configure(CLI::App& app) {
    app.add_option("terms", terms_, "The terms to remove.")->type_name("<terms>");
    setDiscussion(app, "A term matches in any case. Exits 1 when one is not listed.");
}

void WordsRemove::validate() {
    // True for an empty list too, which parsing lets through because the option is not marked as
    // required. One usable term among blanks is enough to go on.
    if (std::none_of(terms_.begin(), terms_.end(),
                     [](const std::string& term) { return WordList::cleaned(term).has_value(); })) {
        throw ValidationError("Give at least one term.");
    }
    for (const auto& term : terms_) requireUTF8Text(term, "<terms>");
}

void WordsRemove::run() { Words::print(WordListCommand::remove(terms_, Words::store(env_))); }

}  // namespace auren
