/*
 * Binds the arguments the one-pass session commands share to fields of the command object, which
 * CLI11 fills while parsing, so the object must outlive the parse.
 */
#include "AurenCLI/Commands/Session/SessionPassCommand.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Entry/Discussion.hpp"

namespace auren {

void SessionPassCommand::declare(CLI::App& app, const std::string& discussion, const Help& help,
                                 const std::function<void(CLI::App&)>& more) {
    setDiscussion(app, discussion);
    app.add_option("path", path_, help.path)->required()->type_name("<path>");
    app.add_flag("--force", force_, help.force);
    // Called between --force and --json because CLI11 lists options in the order they are
    // declared; an empty function adds nothing.
    if (more) more(app);
    app.add_flag("--json", json_, help.json);
}

}  // namespace auren
