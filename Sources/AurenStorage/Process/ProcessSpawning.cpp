// Spawning: file actions and attributes over posix_spawn; reaping.

#include "AurenStorage/Process/ProcessSpawning.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

extern char** environ;

namespace auren::ProcessSpawner {

namespace {

constexpr const char* nullDevice = "/dev/null";

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class Attributes {
public:
    Attributes() { ::posix_spawnattr_init(&attributes_); }
    ~Attributes() { ::posix_spawnattr_destroy(&attributes_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    posix_spawnattr_t* get() noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

AurenError startError(const std::filesystem::path& executable, int errorNumber) {
    return AurenError::io("Cannot start " + AtomicFile::displayName(executable) + ": " + systemReason(errorNumber) + ".");
}

// The parent's descriptor an output goes to, or -1 for /dev/null. Files are
// opened here and kept in `opened` until the spawn is over.
int prepare(const Output& output, std::vector<UniqueFD>& opened) {
    if (const auto* file = std::get_if<Output::File>(&output.target)) {
        const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (file->append ? O_APPEND : O_TRUNC);
        UniqueFD fd(::open(file->url.c_str(), flags, 0600));
        if (!fd) {
            throw AurenError::io("Cannot open " + AtomicFile::displayName(file->url) +
                                 " for the child's output: " + systemReason(errno) + ".");
        }
        opened.push_back(std::move(fd));
        return opened.back().get();
    }
    if (const auto* descriptor = std::get_if<Output::Descriptor>(&output.target)) return descriptor->fd;
    return -1;
}

// Adds the action that gives the child `target` (a parent descriptor, or -1
// for /dev/null opened with `nullFlags`) as descriptor `number`.
int addStream(FileActions& actions, int target, int number, int nullFlags) {
    if (target < 0) return ::posix_spawn_file_actions_addopen(actions.get(), number, nullDevice, nullFlags, 0);
    return ::posix_spawn_file_actions_adddup2(actions.get(), target, number);
}

// The parent's environment with `overrides` added or replacing entries.
std::vector<std::string> environmentStrings(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto key = text.substr(0, text.find('='));
        if (overrides.find(std::string(key)) != overrides.end()) continue;
        strings.emplace_back(text);
    }
    for (const auto& [key, value] : overrides) strings.push_back(key + "=" + value);
    return strings;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (auto& text : strings) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::int32_t spawnProgram(const Request& request) {
    const auto& executable = request.executable;
    const auto& inheritedDescriptors = request.inheritedDescriptors;
    // Refused before anything is opened, so a refusal leaves no file behind.
    int highest = 2;
    for (const auto& pair : inheritedDescriptors) {
        if (pair.from == pair.to || pair.to < 3) {
            throw AurenError::invalidInput("An inherited descriptor must move to a new number above 2.");
        }
        highest = std::max(highest, static_cast<int>(pair.to));
    }

    std::vector<UniqueFD> opened;  // closed on every way out
    // Standard output has no output to be the same as: /dev/null.
    const int output = prepare(request.standardOutput, opened);
    const int error = std::holds_alternative<Output::SameAsOutput>(request.standardError.target)
                          ? output
                          : prepare(request.standardError, opened);

    FileActions actions;
    int failure = addStream(actions, request.standardInput.value_or(-1), 0, O_RDONLY);
    if (failure == 0) failure = addStream(actions, output, 1, O_WRONLY);
    if (failure == 0) failure = addStream(actions, error, 2, O_WRONLY);
    for (const auto& pair : inheritedDescriptors) {
        if (failure == 0) failure = ::posix_spawn_file_actions_adddup2(actions.get(), pair.from, pair.to);
    }
    // Nothing but the streams and the inherited targets reaches the child:
    // every descriptor above the highest target is closed in it, whether or
    // not the parent marked it close-on-exec.
    for (int number = 3; number < highest && failure == 0; ++number) {
        const bool target = std::any_of(inheritedDescriptors.begin(), inheritedDescriptors.end(),
                                         [number](const InheritedDescriptor& pair) { return pair.to == number; });
        // A close of a descriptor that is not open is no failure in the child.
        if (!target) failure = ::posix_spawn_file_actions_addclose(actions.get(), number);
    }
    if (failure == 0) failure = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), highest + 1);
    if (failure != 0) throw startError(executable, failure);

    Attributes attributes;
    sigset_t none;
    sigset_t every;
    ::sigemptyset(&none);
    ::sigfillset(&every);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.newSession) flags |= POSIX_SPAWN_SETSID;
    failure = ::posix_spawnattr_setsigmask(attributes.get(), &none);
    if (failure == 0) failure = ::posix_spawnattr_setsigdefault(attributes.get(), &every);
    if (failure == 0) failure = ::posix_spawnattr_setflags(attributes.get(), flags);
    if (failure != 0) throw startError(executable, failure);

    std::vector<std::string> argumentStrings{executable.string()};
    argumentStrings.insert(argumentStrings.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environmentList = environmentStrings(request.environment);
    auto argv = pointers(argumentStrings);
    auto envp = pointers(environmentList);

    pid_t pid = 0;
    failure = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (failure == ENOENT) {
        throw AurenError::unavailable(request.whenMissing.value_or(AtomicFile::displayName(executable) +
                                                                   " is missing at " + executable.string() + "."));
    }
    if (failure != 0) throw startError(executable, failure);
    return static_cast<std::int32_t>(pid);
}

namespace {

// A reaped child's wait status as its exit code: 0-255, 128 plus the signal
// number for a child killed by a signal, -1 for anything else.
std::int32_t exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::optional<std::int32_t> reapIfExited(std::int32_t pid) {
    for (;;) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == 0) return std::nullopt;
        if (result == pid) return exitCodeOf(status);
        if (result < 0 && errno == EINTR) continue;
        return -1;
    }
}

std::int32_t reap(std::int32_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) break;
        if (errno != EINTR) return -1;
    }
    return exitCodeOf(status);
}

}  // namespace auren::ProcessSpawner
