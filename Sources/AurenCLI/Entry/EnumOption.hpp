#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// An option whose values are the raw values of a closed enumeration: each is
// accepted as written (case counts), all are listed in help, the default is
// shown by its raw value, and any other word is refused by the parser.
template <ClosedStringEnum E>
CLI::Option* addEnumOption(CLI::App& app, const std::string& name, E& target, const std::string& help) {
    std::vector<std::string> values;
    for (const auto& entry : allCases<E>()) values.emplace_back(entry.rawValue);
    return app
        .add_option_function<std::string>(
            name, [&target](const std::string& raw) { target = *fromRawValue<E>(raw); }, help)
        ->check(CLI::IsMember(values))
        ->default_str(std::string(rawValue(target)));
}

}  // namespace auren
