#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

// Every process the launchers start goes through here (the storage layer's
// spawner, AurenStorage/Process/ProcessSpawning.hpp, with the murmel tool's
// wording), and so do the small operations shared by the launchers and their
// callers: reaping (from the spawner), a process's start time, the
// last line of an output file, the clean-up of stale output files and a
// short category of an error for log lines.
namespace auren::ProcessSpawner {

// How a missing tool's message tells the user to rebuild it.
inline constexpr std::string_view buildCommand = "make";

// Starts the process the request describes (spawnProgram), a missing
// executable without a `whenMissing` of its own being the murmel tool:
// unavailable "The murmel tool is missing at <path>. Rebuild Murmel with
// make.".
std::int32_t spawn(const Request& request);

// A spawn with everything on /dev/null, nothing inherited, a new session and
// the parent's environment. Nobody watches the child.
std::int32_t spawnDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

// When `pid` started, in microseconds since 1970 (from its start in clock
// ticks after boot and the boot time); nothing for a pid of 0 or below or
// one with no process. Two sightings of a pid are one process only when
// their start times are equal.
std::optional<std::uint64_t> startTime(std::int32_t pid);

// The last non-empty line of an output or log file, read from its last 4096
// bytes: line breaks split, spaces and tabs trimmed, a leading "Error: "
// dropped, at most 300 characters. Nothing for a link, a folder, an empty
// file, a file without text or one that cannot be read.
std::optional<std::string> lastLine(const std::filesystem::path& url);
// The same line of a file's bytes already read (only the last 4096 count).
std::optional<std::string> lastLineOf(std::string_view bytes);

// Removes the regular files of `folder` whose names start with `prefix` and
// end with `suffix` and that were last modified, in whole seconds, before
// `olderThan`; first finishes removals that were interrupted more than 300 s
// ago on the wall clock of `env`. Links, folders and files that changed
// meanwhile stay. Throws when the folder cannot be listed.
void removeStaleFiles(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix,
                      Date olderThan, const SystemEnv& env);

// Removes the file only if it is a regular file, through the file steps of
// `env`; never throws.
void removeRegularFile(const std::filesystem::path& url, const SystemEnv& env);

// A short category of an error that log lines show publicly: the case of an
// AurenError ("invalidInput", ...), "cancelled" for a cancellation, else the
// error's domain and numeric code ("generic 2").
std::string logCategory(const std::exception& error);
std::string logCategory(const std::exception_ptr& error);

}  // namespace auren::ProcessSpawner
