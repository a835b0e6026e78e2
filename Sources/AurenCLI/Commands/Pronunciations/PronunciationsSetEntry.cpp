/*
 * Binds two positional texts, refuses them when either cleans to nothing or is not UTF-8, and
 * passes them to the stored pronunciation list, printing what comes back. The option parser fills
 * written_ and sayAs_ through the references given in configure, so validate and run depend on
 * parsing having come first.
 */
#include "AurenCLI/Commands/Pronunciations/PronunciationsSetEntry.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Pronunciations/Pronunciations.hpp"
#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenStorage/UserStores/PronunciationCommand.hpp"

namespace auren {

void PronunciationsSetEntry::configure(CLI::App& app) {
    app.add_option("written", written_, "The word or phrase as documents write it.")
        ->required()
        ->type_name("<written>");
    app.add_option("say-as", sayAs_, "How to say it, spelled as it sounds.")->required()->type_name("<say-as>");
    setDiscussion(app, "Quote either side of several words. A listed word gets the new spelling.");
}

void PronunciationsSetEntry::validate() {
    // The cleaned forms serve as a test and are then dropped: run passes both texts on as typed.
    if (!WordList::cleaned(written_) || !WordList::cleaned(sayAs_)) {
        throw ValidationError("Give the word as written and how to say it.");
    }
    requireUTF8Text(written_, "<written>");
    requireUTF8Text(sayAs_, "<say-as>");
}

void PronunciationsSetEntry::run() {
    Words::print(PronunciationCommand::set(written_, sayAs_, Pronunciations::store(env_), env_.get().wallNow()));
}

}  // namespace auren
