#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"

#include <CLI/CLI.hpp>

namespace auren::SpeakerArguments {

namespace {

template <class T>
CLI::Option* optional(CLI::App& app, const std::string& name, std::optional<T>& target, const std::string& help,
                      const std::string& typeName) {
    return app.add_option_function<T>(name, [&target](const T& value) { target = value; }, help)
        ->type_name(typeName);
}

}  // namespace

CLI::Option* session(CLI::App& app, std::string& target) {
    return app.add_option("session", target, "Path to a .auren folder, or a session ID.")
        ->required()
        ->type_name("<session>");
}

CLI::Option* turns(CLI::App& app, const std::string& name, std::vector<std::string>& target, const std::string& help) {
    return app.add_option(name, target, help)->required()->type_name("<" + name + ">");
}

CLI::Option* optionalText(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                          const std::string& help, const std::string& typeName) {
    return optional(app, name, target, help, typeName);
}

CLI::Option* optionalInteger(CLI::App& app, const std::string& name, std::optional<std::int64_t>& target,
                             const std::string& help, const std::string& typeName) {
    return optional(app, name, target, help, typeName);
}

}  // namespace auren::SpeakerArguments
