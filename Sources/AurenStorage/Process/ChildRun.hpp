#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// A program run to its end with its standard output and error collected, for
// the converters the document readers start (pandoc, soffice). The child is
// started by the spawner (ProcessSpawning.hpp) with an argument vector, in a
// session and process group of its own, standard input on /dev/null; its
// streams are read on the caller's thread while it runs. When it ends, runs
// past its time limit or writes more than its limit, every process left in
// its group is killed and the child reaped: nothing it started outlives the
// call.
struct ChildRun {
    struct Request {
        // An absolute path: nothing is looked up.
        std::filesystem::path executable;
        std::vector<std::string> arguments{};
        // Added to or replacing the parent's environment.
        std::map<std::string, std::string> environment{};
        // Measured on the boot clock of the environment the run is given.
        std::chrono::milliseconds timeLimit{60'000};
        std::size_t outputLimit = std::size_t{256} << 20;
        // Standard error past this many bytes is dropped, not refused.
        std::size_t errorLimit = 65'536;
    };

    struct Result {
        // The exit code (0-255), 128 plus the signal of a killed child, -1
        // when it could not be told.
        std::int32_t status = -1;
        std::string output{};
        std::string errorOutput{};
        // The time limit passed and the child was killed.
        bool timedOut = false;
        // The output passed its limit and the child was killed.
        bool outputTooLarge = false;

        // The first line of standard error holding more than white space,
        // trimmed; nothing when there is none.
        std::optional<std::string> firstErrorLine() const;
    };

    // Runs the request's program to its end. Throws what the spawner throws
    // when it cannot start, and AurenError::io "Cannot watch <name>: <reason>."
    // when its streams or exit cannot be watched (the child killed and reaped
    // first).
    static Result run(const Request& request, const SystemEnv& env);

    // The absolute path of the program `name` in the folders of `searchPath`
    // (a PATH value): the first regular file there that may be executed.
    // Empty and relative folders are skipped, so the current folder is never
    // searched; a name holding a slash finds nothing.
    static std::optional<std::filesystem::path> findProgram(std::string_view name, std::string_view searchPath);
};

}  // namespace auren
