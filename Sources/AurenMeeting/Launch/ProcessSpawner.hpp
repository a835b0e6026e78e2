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
#include "AurenMeeting/Launch/ProcessOutput.hpp"

// Every process the system starts goes through here (posix_spawn, never a
// shell, never a search of the PATH), and so do the small operations shared
// by the launchers and their callers: reaping, a process's start time, the
// last line of an output file, the clean-up of stale output files and a
// short category of an error for log lines.
namespace auren::ProcessSpawner {

// How a missing tool's message tells the user to rebuild it.
inline constexpr std::string_view buildCommand = "make";

// What to start and how: `executable` (its path is also the child's
// argv[0]) with `arguments`. The child gets standard input from
// `standardInput` (a parent descriptor) or /dev/null, standard output and
// error as given, and the `inheritedDescriptors` moved to their new numbers.
// With `newSession` it leads a new session and process group, so signals sent
// to the parent's group do not reach it. Its environment is the parent's with
// `environment` added or replacing entries.
struct Request {
    std::filesystem::path executable;
    std::vector<std::string> arguments{};
    std::optional<std::int32_t> standardInput{};
    Output standardOutput = Output::null();
    Output standardError = Output::null();
    std::vector<InheritedDescriptor> inheritedDescriptors{};
    bool newSession = true;
    std::map<std::string, std::string> environment{};
};

// Starts the process the request describes. Every descriptor but its
// streams and inherited ones is closed in the child, its signal mask is
// empty and every signal has its default action. Output files are opened by
// the parent (mode 0600, never through a link) and closed again before
// returning, on success and on every failure.
//
// Throws AurenError: invalidInput "An inherited descriptor must move to a new
// number above 2." for a pair whose target is below 3 or equal to its source
// (nothing is opened or started); io "Cannot open <file> for the child's
// output: <reason>."; unavailable "The murmel tool is missing at <path>.
// Rebuild Murmel with make."; io "Cannot start <name>: <reason>.".
std::int32_t spawn(const Request& request);

// A spawn with everything on /dev/null, nothing inherited, a new session and
// the parent's environment. Nobody watches the child.
std::int32_t spawnDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

// Reaps `pid` if it has exited, without waiting: its exit code (0-255), 128
// plus the signal number for a child killed by a signal, -1 for a stopped
// child or a wait that fails; nothing while it runs.
std::optional<std::int32_t> reapIfExited(std::int32_t pid);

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
                      Date olderThan, const SystemEnv& env = SystemEnv::host());

// Removes the file only if it is a regular file; never throws.
void removeRegularFile(const std::filesystem::path& url);

// A short category of an error that log lines show publicly: the case of an
// AurenError ("invalidInput", ...), "cancelled" for a cancellation, else the
// error's domain and numeric code ("generic 2").
std::string logCategory(const std::exception& error);
std::string logCategory(const std::exception_ptr& error);

}  // namespace auren::ProcessSpawner
