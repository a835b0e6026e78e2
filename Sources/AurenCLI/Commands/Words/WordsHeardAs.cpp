/*
 * Serves both reading and changing a term's often-heard-as words, with the mode decided by which
 * optional values were given. Parsing leaves an absent argument empty rather than blank,
 * `validate` rules out a change without a term, and `run` then picks the change or the listing.
 */
#include "AurenCLI/Commands/Words/WordsHeardAs.hpp"

#include <CLI/CLI.hpp>

#include <vector>

#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

namespace {

// The words of an option value; none without the option.
std::vector<std::string> heardAsWordsOf(const std::optional<std::string>& value) {
    return value ? WordList::heardAsList(*value) : std::vector<std::string>{};
}

}  // namespace

void WordsHeardAs::configure(CLI::App& app) {
    // The callback sets the optional only when a term is given, so `term_` without a value means
    // every term.
    app.add_option_function<std::string>(
           "term", [this](const std::string& value) { term_ = value; }, "The term (any case).")
        ->type_name("<term>");
    app.add_option_function<std::string>(
           "--add", [this](const std::string& value) { add_ = value; }, "Comma-separated words to add.")
        ->type_name("<add>");
    app.add_option_function<std::string>(
           "--remove", [this](const std::string& value) { remove_ = value; }, "Comma-separated words to remove.")
        ->type_name("<remove>");
    setDiscussion(app,
                  "Without options, prints the term's often-heard-as words (every term's, without a term): "
                  "\"Velora: velour, valor, flora\". --add and --remove take comma-separated words: murmel words "
                  "heard-as Velora --add vellum --remove flora. The term must be in the word list. These words are "
                  "never replaced on their own: the local model's fix (on in the app's settings) replaces one by the "
                  "term only where the context says it was meant, in dictation and in meetings.");
}

void WordsHeardAs::validate() {
    // Tests for presence, not content: an option given with an empty value still counts as a
    // change, and the word test below then judges it.
    const bool changing = add_.has_value() || remove_.has_value();
    // Without this check, `--add vellum` with no term would fall through to the listing in `run`
    // and change nothing.
    if (!term_ && changing) throw ValidationError("Name the term to change.");
    if (term_ && !WordList::cleaned(*term_)) throw ValidationError("Give a term.");
    // Each given option must yield a word by itself; a good `--add` does not make up for an empty
    // `--remove`.
    if ((add_ && WordList::heardAsList(*add_).empty()) || (remove_ && WordList::heardAsList(*remove_).empty())) {
        throw ValidationError("--add and --remove need a word.");
    }
    if (term_) requireUTF8Text(*term_, "<term>");
    if (add_) requireUTF8Text(*add_, "--add");
    if (remove_) requireUTF8Text(*remove_, "--remove");
}

void WordsHeardAs::run() {
    const WordListStore store = Words::store(env_);
    // One option is enough: with only `--add vellum`, the removals are passed as an empty list.
    if (term_ && (add_ || remove_)) {
        Words::print(WordListCommand::changeHeardAs(*term_, heardAsWordsOf(add_), heardAsWordsOf(remove_), store));
        return;
    }
    Words::print(WordListCommand::heardAs(term_, store));
}

}  // namespace auren
