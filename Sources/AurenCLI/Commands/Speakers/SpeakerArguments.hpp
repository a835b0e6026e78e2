#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The arguments and options the `speakers` commands declare alike.
namespace auren::SpeakerArguments {

// The required positional <session>: a .auren folder's path or a session ID.
CLI::Option* session(CLI::App& app, std::string& target);

// A required positional list (<name>...), one value or more.
CLI::Option* turns(CLI::App& app, const std::string& name, std::vector<std::string>& target, const std::string& help);

// An option with a long name only that takes one value; absent unless given.
CLI::Option* optionalText(CLI::App& app, const std::string& name, std::optional<std::string>& target,
                          const std::string& help, const std::string& typeName);
// The same for an integer: a value that is not one is refused by the parser.
CLI::Option* optionalInteger(CLI::App& app, const std::string& name, std::optional<std::int64_t>& target,
                             const std::string& help, const std::string& typeName);

}  // namespace auren::SpeakerArguments
