/*
 * Prints the stored pronunciations as text lines or, with --json, as one array. The JSON branch
 * returns before the text is printed, so standard output holds nothing but the array and can be
 * parsed whole.
 */
#include "AurenCLI/Commands/Pronunciations/PronunciationsList.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Pronunciations/Pronunciations.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenStorage/UserStores/PronunciationCommand.hpp"

namespace auren {

void PronunciationsList::configure(CLI::App& app) {
    app.add_flag("--json", json_, "Print the entries (written, say as, when added) as JSON.");
}

void PronunciationsList::run() {
    const PronunciationStore store = Pronunciations::store(env_);
    if (json_) {
        Console::json(nlohmann::json(store.load().entries()));
        return;
    }
    for (const auto& line : PronunciationCommand::list(store)) Console::out(line);
}

}  // namespace auren
