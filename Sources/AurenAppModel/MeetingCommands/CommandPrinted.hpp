#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace auren {

// What the app reads from the JSON document any `session` command prints:
// the user's message and whether a new speaker-labelling run was written.
struct CommandPrinted {
    // The document's "summary" string when present and not empty, else its
    // "message" string when present and not empty, else absent.
    std::optional<std::string> result;
    // The document has a "runID" member holding a string.
    bool madeRun = false;

    // Never fails: bytes that are not a JSON object give no result and no
    // run. No other member is read.
    static CommandPrinted decode(std::string_view bytes);

    bool operator==(const CommandPrinted&) const = default;
};

}  // namespace auren
