/*
 * Holds what the word list commands share: the group's help text, the way to open the store, and
 * the step that turns a report into console lines and an exit status. The verbs build a report
 * through WordListCommand and pass it to `print`, which ends a failing command by throwing.
 * `attach` builds the group and hands each verb the same environment.
 */
#include "AurenCLI/Commands/Words/Words.hpp"

#include <CLI/CLI.hpp>

#include <memory>

#include "AurenCLI/Commands/Words/WordsAdd.hpp"
#include "AurenCLI/Commands/Words/WordsHeardAs.hpp"
#include "AurenCLI/Commands/Words/WordsImport.hpp"
#include "AurenCLI/Commands/Words/WordsList.hpp"
#include "AurenCLI/Commands/Words/WordsRemove.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"

namespace auren::Words {

// The limit is put in from RecognizerVocabulary when the text is built, so the help follows a
// change of that constant.
std::string discussion() {
    return "Words the recognizer should expect: names, products, jargon. Dictation and new meetings give the "
           "recognizer the word list first (at most " +
           std::to_string(RecognizerVocabulary::maximumStrings) +
           " terms in all), then the words of learned corrections (and, for a meeting, people's names), and the "
           "local model's fix counts their words as real words. A term keeps the case you write it in and may be "
           "several words; one that differs only in case from a listed term is the same term. The list is "
           "~/.local/share/Auren/words.json; the app picks up a change at the next dictation. A meeting keeps the "
           "vocabulary it was recorded with (vocabulary.json). A term may list real words the recognizer often "
           "writes for it (\"often heard as\": murmel words add Velora --heard-as velour,valor,flora); the local "
           "model's fix replaces such a word by the term only where the context says it was meant, in dictation "
           "and in meetings (murmel session fix-words), never on its own.";
}

// Makes a new store object at each call; the commands keep none between runs.
WordListStore store(const SystemEnv& env) { return WordListStore(WordListStore::defaultURL(), env); }

void print(const WordListCommand::Report& report) {
    for (const auto& line : report.output) Console::out(line);
    for (const auto& line : report.errors) Console::err(line);
    // Thrown last, so a report with a nonzero code still shows all its lines. Code after a call to
    // `print` runs only when the code was 0.
    if (report.exitCode != 0) throw ExitCode(report.exitCode);
}

// The commands keep a reference to `env`, not a copy, so it must outlive the tree that owns them.
void attach(CommandTree& tree, CLI::App& parent, const SystemEnv& env) {
    CLI::App& group = tree.group(parent, name, abstract);
    // The group's table, in help order.
    tree.add(group, WordsList::name, WordsList::abstract, std::make_unique<WordsList>(env));
    tree.add(group, WordsAdd::name, WordsAdd::abstract, std::make_unique<WordsAdd>(env));
    tree.add(group, WordsRemove::name, WordsRemove::abstract, std::make_unique<WordsRemove>(env));
    tree.add(group, WordsImport::name, WordsImport::abstract, std::make_unique<WordsImport>(env));
    tree.add(group, WordsHeardAs::name, WordsHeardAs::abstract, std::make_unique<WordsHeardAs>(env));
    // Last: a subcommand takes its group's help layout when it is added, and
    // this text is the group's own.
    setDiscussion(group, discussion());
}

}  // namespace auren::Words
