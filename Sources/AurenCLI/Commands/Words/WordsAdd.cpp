/*
 * Checks the typed terms and the optional comma-separated words before anything touches the store,
 * then passes both to WordListCommand::add and prints its report. Option callbacks fill the
 * members, `validate` rejects unusable combinations, and `run` relies on those checks having
 * passed.
 */
#include "AurenCLI/Commands/Words/WordsAdd.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

void WordsAdd::configure(CLI::App& app) {
    // Not marked as required, so an empty list gets through parsing and meets the message in
    // validateTerms.
    app.add_option("terms", terms_, "The terms to add.")->type_name("<terms>");
    app.add_option_function<std::string>(
           "--heard-as", [this](const std::string& value) { heardAs_ = value; },
           "Comma-separated words the recognizer often writes for the term (for example velour,valor).")
        ->type_name("<heard-as>");
    setDiscussion(app,
                  "Quote a term of several words: murmel words add \"Brightwater Labs\" Quorvex. A term already "
                  "listed (in any case) is left as it is. --heard-as velour,valor,flora lists real words the "
                  "recognizer often writes for the term (with one term only; added to those a listed term has).");
}

void WordsAdd::validate() {
    validateTerms();
    requireText();
}

void WordsAdd::validateTerms() const {
    const auto cleans = [](const std::string& term) { return WordList::cleaned(term).has_value(); };
    // With no terms at all none_of is true, so this covers the empty list as well as terms that
    // all clean to nothing.
    if (std::none_of(terms_.begin(), terms_.end(), cleans)) throw ValidationError("Give at least one term.");
    if (!heardAs_) return;
    // Counts only terms that clean to something: Velora beside a blank that cleans to nothing
    // counts as 1 and passes, while Velora and Quorvex count as 2 and are refused.
    if (std::count_if(terms_.begin(), terms_.end(), cleans) != 1) {
        throw ValidationError("--heard-as goes with one term.");
    }
    if (WordList::heardAsList(*heardAs_).empty()) throw ValidationError("--heard-as needs a word.");
}

void WordsAdd::requireText() const {
    for (const auto& term : terms_) requireUTF8Text(term, "<terms>");
    if (heardAs_) requireUTF8Text(*heardAs_, "--heard-as");
}

void WordsAdd::run() {
    const std::vector<std::string> heardAs = heardAs_ ? WordList::heardAsList(*heardAs_) : std::vector<std::string>{};
    Words::print(
        WordListCommand::add(terms_, heardAs, Words::store(env_), WordListSource::user, env_.get().wallNow()));
}

}  // namespace auren
