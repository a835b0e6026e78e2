#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace auren {

// An option (or positional) that takes one value of T into `target`, which
// stays empty unless the option is given; a value that is not a T is refused
// by the parser.
template <class T>
CLI::Option* addOptional(CLI::App& app, const std::string& name, std::optional<T>& target, const std::string& help,
                         const std::string& typeName) {
    return app.add_option_function<T>(name, [&target](const T& value) { target = value; }, help)->type_name(typeName);
}

}  // namespace auren
