/*
 * Declares the shared command-line arguments on a CLI11 app, binding them to variables of the
 * caller. Parsing happens later and writes into those variables, so they must outlive it.
 */
#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Entry/OptionalOption.hpp"

namespace auren::SpeakerArguments {

CLI::Option* session(CLI::App& app, std::string& target) {
    return app.add_option("session", target, "Path to a .auren folder, or a session ID.")
        ->required()
        ->type_name("<session>");
}

// A name without dashes makes the option positional, and the vector target lets it gather several
// values. The name "turn" is shown as "<turn>" in the help.
CLI::Option* turns(CLI::App& app, const std::string& name, std::vector<std::string>& target, const std::string& help) {
    return app.add_option(name, target, help)->required()->type_name("<" + name + ">");
}

CLI::Option* optionalText(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                          const std::string& help, const std::string& typeName) {
    return addOptional(app, name, target, help, typeName);
}

CLI::Option* optionalInteger(CLI::App& app, const std::string& name, std::optional<std::int64_t>& target,
                             const std::string& help, const std::string& typeName) {
    return addOptional(app, name, target, help, typeName);
}

}  // namespace auren::SpeakerArguments
