/*
 * Empties the dictation history and prints how many entries went, once validate has seen --yes.
 */
#include "AurenCLI/Commands/History/HistoryClear.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "AurenCLI/Commands/History/History.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"

namespace auren {

void HistoryClear::configure(CLI::App& app) { app.add_flag("--yes", yes_, "Confirm deleting the history."); }

void HistoryClear::validate() {
    if (!yes_) throw ValidationError("Clearing deletes every dictation in the history; pass --yes to confirm.");
}

void HistoryClear::run() {
    // The store gets the current wall time from env_, and its count picks the wording: 1 gives "1
    // dictation", 0 gives "0 dictations".
    const std::int64_t cleared = History::store(env_).clear(env_.get().wallNow());
    Console::out("Cleared " + std::to_string(cleared) + (cleared == 1 ? " dictation" : " dictations") +
                 " and their audio.");
}

}  // namespace auren
