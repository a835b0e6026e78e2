#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace auren {

// What a tool command run by the command runner left.
template <class T>
struct CommandResult {
    std::int32_t code = 0;                     // the exit status as the launcher reports it
    std::optional<T> outcome;                  // the decoded standard output, when it decoded
    std::string errors;                        // standard error (empty when not collected, missing or too large)
    std::optional<std::string> lastErrorLine;  // its last non-empty line; absent when not collected

    bool operator==(const CommandResult&) const = default;
};

}  // namespace auren
