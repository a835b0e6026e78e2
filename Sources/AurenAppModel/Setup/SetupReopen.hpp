#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace auren {

// The process side of the setup assistant's one self-reopen and of the
// speaker-model download that may outlive the app: the program to start
// again, the waiter that starts it once this process has gone, and whether a
// stored process is still the one that was recorded.
namespace SetupReopen {

// The program this process runs (/proc/self/exe), read while it is still the
// file on disk; empty when it cannot be read.
std::filesystem::path runningProgram();

// Starts `/bin/sh` detached in a new session, every descriptor above 2
// closed, with the script that polls every 0.2 s until process `waitingFor`
// is gone and then replaces itself with `program`; both reach the script as
// positional parameters. Returns the shell's pid; throws the spawn's
// AurenError, or invalidInput for an empty or relative `program`.
std::int32_t startWaiter(std::int32_t waitingFor, const std::filesystem::path& program);

// When `pid` started, in microseconds since 1970, capped at the largest
// signed 64-bit integer (the form the defaults keep); none for a pid of 0 or
// below or one with no process.
std::optional<std::int64_t> storedStartTime(std::int32_t pid);

// Process `pid` still runs with the start time `storedStart` (a negative one
// counts as 0): false for a pid of 0 or below, a process that is gone or a
// zombie, and a pid that now names a later process.
bool stillRuns(std::int64_t pid, std::int64_t storedStart);

}  // namespace SetupReopen

}  // namespace auren
