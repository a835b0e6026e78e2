#include "AurenCLI/Commands/Words/WordsList.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Words/Words.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Text/ShownInput.hpp"

namespace auren {

void WordsList::configure(CLI::App& app) {
    app.add_flag("--json", json_,
                 "Print the entries (term, when added, by what, and what it is often heard as) as JSON.");
}

void WordsList::run() {
    const WordList list = Words::store(env_).load();
    if (json_) {
        Console::json(nlohmann::json(list.entries()));
        return;
    }
    // A term written into the list file by hand may hold control
    // characters: they are shown escaped, never sent to the terminal.
    for (const auto& term : list.terms()) Console::out(withoutControlCharacters(term));
}

}  // namespace auren
