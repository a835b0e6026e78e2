/*
 * Takes terms from a named file or from standard input and adds them to the word list; the file
 * path leaves all reading to WordListCommand::importFile, while standard input is read, measured
 * and split here first.
 */
#include "AurenCLI/Commands/Words/WordsImport.hpp"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <vector>

#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Console/ReadText.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren {

void WordsImport::configure(CLI::App& app) {
    app.add_option("file", file_, "A UTF-8 text file, or - for standard input.")->required()->type_name("<file>");
    setDiscussion(app, "Blank lines are skipped, and terms already listed are left as they are. - reads standard "
                       "input.");
}

void WordsImport::run() {
    const WordListStore store = Words::store(env_);
    // Only the exact argument `-` means standard input; any other value is resolved as a path.
    if (file_ != "-") {
        Words::print(WordListCommand::importFile(commandPath(file_), store, env_.get().wallNow()));
        return;
    }
    const auto cap = static_cast<std::size_t>(WordListCommand::maxImportBytes);
    const std::string bytes = readAtMost(input_, cap + 1, "standard input");
    // An input of exactly `cap` bytes passes. The test comes before the split, so an oversized
    // input adds no terms.
    if (bytes.size() > cap) throw ValidationError("Standard input is larger than 1 MB.");
    const std::vector<std::string> terms = WordListCommand::terms(bytes, "Standard input");
    // The empty list means that imported terms bring no often-heard-as words.
    Words::print(WordListCommand::add(terms, {}, store, WordListSource::user, env_.get().wallNow()));
}

}  // namespace auren
