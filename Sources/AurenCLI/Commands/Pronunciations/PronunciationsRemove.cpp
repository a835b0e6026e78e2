/*
 * Takes the words to remove, checks them all, then removes them from the store and prints the
 * outcome through the word list's report.
 */
#include "AurenCLI/Commands/Pronunciations/PronunciationsRemove.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "AurenCLI/Commands/Pronunciations/Pronunciations.hpp"
#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenStorage/UserStores/PronunciationCommand.hpp"

namespace auren {

void PronunciationsRemove::configure(CLI::App& app) {
    app.add_option("written", written_, "The words to remove, as written.")->type_name("<written>");
    setDiscussion(app, "A word matches as written (case counts). Exits 1 when one is not listed.");
}

void PronunciationsRemove::validate() {
    // `none_of` is true for an empty list, so this also catches a call without words. One usable
    // word is enough to pass, and the rest stay in the list handed to the removal.
    if (std::none_of(written_.begin(), written_.end(),
                     [](const std::string& word) { return WordList::cleaned(word).has_value(); })) {
        throw ValidationError("Give at least one word.");
    }
    // Checks each word before anything is removed, so a bad one at the end does not leave the
    // earlier ones already gone.
    for (const auto& word : written_) requireUTF8Text(word, "<written>");
}

void PronunciationsRemove::run() { Words::print(PronunciationCommand::remove(written_, Pronunciations::store(env_))); }

}  // namespace auren
