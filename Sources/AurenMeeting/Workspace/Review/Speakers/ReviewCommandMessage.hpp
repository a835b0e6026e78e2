#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The sentence a finished tool command a review ran left for the user, read
// from the two files it wrote. Keeps no state.
struct ReviewCommandMessage {
    // The largest standard output of the tool read for its message.
    static constexpr std::int64_t limit = 4'194'304;

    // The "message", else the "summary", of the JSON object on its standard
    // output (read up to `limit` bytes) when that is a non-empty string;
    // else the last line of its standard error (ProcessSpawner::lastLine);
    // none without either. The output is read through the file steps of `env`.
    static std::optional<std::string> read(const std::filesystem::path& output, const std::filesystem::path& errors,
                                           const SystemEnv& env);
};

}  // namespace auren
