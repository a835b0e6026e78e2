#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// A tool command run as a background job, passed field for field to the
// command runner: its arguments, the kinds of its output and error files
// and the cap on the output read back.
struct BackgroundJobCommand {
    std::vector<std::string> arguments;
    std::string output;
    std::optional<std::string> errors;
    std::int64_t maxOutputBytes = 0;

    bool operator==(const BackgroundJobCommand&) const = default;
};

}  // namespace auren
