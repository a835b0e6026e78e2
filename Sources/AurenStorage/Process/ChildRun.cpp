/*
 * Runs a program under a time limit while collecting its output and error streams up to a bound
 * each, and finds programs in a search path. One poll loop watches the process and both pipes
 * together, so neither a full pipe nor a silent child can stall it. The loop ends at the deadline,
 * on too much standard output or when the child ends, and each of these leads to the same kill and
 * reap before the result is returned.
 */
#include "AurenStorage/Process/ChildRun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

// glibc 2.36's header declares pidfd_open without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace auren {

namespace {

// Reads what `fd` holds now into `into`, keeping at most `limit` bytes (one
// more marks an overflow). False once the stream is at its end or failed.
bool childRunDrain(int fd, std::string& into, std::size_t limit) {
    char buffer[65'536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (count <= 0) return false;
        // Bytes beyond the room are read and dropped, so the child is not blocked by a full pipe.
        // With a limit of 10 and 8 bytes held, 3 more are kept, and the size of 11 marks the
        // overflow. The loop relies on a non-blocking descriptor to stop when the pipe is empty.
        const std::size_t room = limit + 1 > into.size() ? limit + 1 - into.size() : 0;
        into.append(buffer, std::min(room, static_cast<std::size_t>(count)));
    }
}

// The child's group killed, then the child reaped (waiting for it).
std::int32_t childRunEnd(pid_t pid) {
    ::kill(-pid, SIGKILL);
    // The negative number above addresses the group led by the child, which exists because run
    // starts it in a session of its own. Until this reap the pid cannot be reused, so the kill is
    // also sound for a child that has already ended.
    return ProcessSpawner::reap(pid);
}

AurenError childRunWatchError(const std::filesystem::path& executable, int errorNumber) {
    return AurenError::io("Cannot watch " + AtomicFile::displayName(executable) + ": " + systemReason(errorNumber) +
                          ".");
}

}  // namespace

// Splitting at either character turns "\r\n" into a line and an empty one, which is skipped like
// any blank line: " \r\n  bad flag \nmore" gives "bad flag".
std::optional<std::string> ChildRun::Result::firstErrorLine() const {
    std::string_view rest = errorOutput;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        return std::string(line);
    }
    return std::nullopt;
}

ChildRun::Result ChildRun::run(const Request& request, const SystemEnv& env) {
    int outputEnds[2];
    int errorEnds[2];
    // Close-on-exec keeps these ends out of other children started meanwhile; an inherited write
    // end would hold back the end of the stream.
    if (::pipe2(outputEnds, O_CLOEXEC) != 0) throw childRunWatchError(request.executable, errno);
    UniqueFD outputRead(outputEnds[0]);
    UniqueFD outputWrite(outputEnds[1]);
    if (::pipe2(errorEnds, O_CLOEXEC) != 0) throw childRunWatchError(request.executable, errno);
    UniqueFD errorRead(errorEnds[0]);
    UniqueFD errorWrite(errorEnds[1]);
    ::fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errorRead.get(), F_SETFL, O_NONBLOCK);

    // Taken before the spawn, so starting the program counts against its limit.
    const auto deadline = env.bootNow() + request.timeLimit;
    const pid_t pid = ProcessSpawner::spawnProgram({.executable = request.executable,
                                                    .arguments = request.arguments,
                                                    .standardOutput = ProcessSpawner::Output::descriptor(outputWrite.get()),
                                                    .standardError = ProcessSpawner::Output::descriptor(errorWrite.get()),
                                                    .newSession = true,
                                                    .environment = request.environment});
    // While the parent kept its own write ends open, the reads would never reach the end of the
    // streams.
    outputWrite.reset();
    errorWrite.reset();

    // This descriptor becomes readable when the child ends, which lets one poll wait for the exit
    // and the streams together.
    const UniqueFD process(::pidfd_open(pid, 0));
    if (!process) {
        // Saved first because ending the child may change errno.
        const int reason = errno;
        childRunEnd(pid);
        throw childRunWatchError(request.executable, reason);
    }

    Result result;
    bool outputOpen = true;
    bool errorOpen = true;
    for (;;) {
        const auto now = env.bootNow();
        if (now >= deadline) {
            result.timedOut = true;
            break;
        }
        // Rounded up, since 0.4 ms left would otherwise become a wait of 0 and the loop would spin
        // until the deadline. The cap below keeps the value within an int; a wait cut short by it
        // just goes round again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // Poll ignores an entry of -1. A finished stream left in the list would report its hangup
        // at once every time.
        pollfd entries[3] = {{process.get(), POLLIN, 0},
                             {outputOpen ? outputRead.get() : -1, POLLIN, 0},
                             {errorOpen ? errorRead.get() : -1, POLLIN, 0}};
        const int ready = ::poll(entries, 3, static_cast<int>(std::min<long long>(left, 1'000'000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            const int reason = errno;
            childRunEnd(pid);
            throw childRunWatchError(request.executable, reason);
        }
        // Any event counts, not just POLLIN, because a closed pipe may report only a hangup.
        if (entries[1].revents != 0) outputOpen = childRunDrain(outputRead.get(), result.output, request.outputLimit);
        if (entries[2].revents != 0) errorOpen = childRunDrain(errorRead.get(), result.errorOutput, request.errorLimit);
        // Only standard output ends the run by its size; surplus error output is dropped and the
        // program goes on.
        if (result.output.size() > request.outputLimit) {
            result.outputTooLarge = true;
            break;
        }
        if (entries[0].revents != 0) {
            // Ended: what its streams still hold, without waiting for the end
            // of streams a process it left behind may hold open.
            if (outputOpen) childRunDrain(outputRead.get(), result.output, request.outputLimit);
            if (errorOpen) childRunDrain(errorRead.get(), result.errorOutput, request.errorLimit);
            result.outputTooLarge = result.output.size() > request.outputLimit;
            break;
        }
    }
    result.status = childRunEnd(pid);
    // Takes off the extra byte that marked an overflow.
    if (result.output.size() > request.outputLimit) result.output.resize(request.outputLimit);
    if (result.errorOutput.size() > request.errorLimit) result.errorOutput.resize(request.errorLimit);
    return result;
}

std::optional<std::filesystem::path> ChildRun::findProgram(std::string_view name, std::string_view searchPath) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    while (true) {
        const auto colon = searchPath.find(':');
        const std::string_view folder = searchPath.substr(0, colon);
        // Empty and relative entries are passed over, so the current folder never decides which
        // program runs: "/usr/bin::bin:/bin" searches /usr/bin and /bin.
        if (!folder.empty() && folder.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            struct stat info {};
            // Folders can pass the execute check too, hence the test for a regular file; stat
            // follows links, so a link to a program is accepted.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate.lexically_normal();
            }
        }
        if (colon == std::string_view::npos) return std::nullopt;
        searchPath.remove_prefix(colon + 1);
    }
}

}  // namespace auren
