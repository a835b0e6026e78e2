#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/Process/ProcessOutput.hpp"

// The one way the system starts a process (posix_spawn with an argument
// vector, never a shell, never a search of the PATH) and reaps it. The
// launchers of the meeting recorder add the murmel tool's own wording on top
// (AurenMeeting/Live/Launch/ProcessSpawner.hpp); the document readers run their
// converters through ChildRun.hpp.
namespace auren::ProcessSpawner {

// What to start and how: `executable` (its path is also the child's
// argv[0]) with `arguments`. The child gets standard input from
// `standardInput` (a parent descriptor) or /dev/null, standard output and
// error as given, and the `inheritedDescriptors` moved to their new numbers.
// With `newSession` it leads a new session and process group, so signals sent
// to the parent's group do not reach it. Its environment is the parent's with
// `environment` added or replacing entries. `whenMissing` is the sentence of
// the unavailable error a missing executable gives.
struct Request {
    std::filesystem::path executable;
    std::vector<std::string> arguments{};
    std::optional<std::int32_t> standardInput{};
    Output standardOutput = Output::null();
    Output standardError = Output::null();
    std::vector<InheritedDescriptor> inheritedDescriptors{};
    bool newSession = true;
    std::map<std::string, std::string> environment{};
    std::optional<std::string> whenMissing{};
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
// output: <reason>."; unavailable with `whenMissing`, else "<name> is missing
// at <path>.", for a missing executable; io "Cannot start <name>: <reason>.".
std::int32_t spawnProgram(const Request& request);

// Reaps `pid` if it has exited, without waiting: its exit code (0-255), 128
// plus the signal number for a child killed by a signal, -1 for a stopped
// child or a wait that fails; nothing while it runs.
std::optional<std::int32_t> reapIfExited(std::int32_t pid);

// Waits for `pid` to end and reaps it: its exit code (0-255), 128 plus the
// signal number for a child killed by a signal, -1 for anything else or a
// wait that fails.
std::int32_t reap(std::int32_t pid);

}  // namespace auren::ProcessSpawner
