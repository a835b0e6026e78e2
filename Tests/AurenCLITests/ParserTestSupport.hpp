#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace auren::testsupport {

// Parses `arguments` (without a program name) on a command's parser node, as
// the tool does; the parser's errors are thrown.
inline void parseArguments(CLI::App& app, const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"test"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());
}

}  // namespace auren::testsupport
