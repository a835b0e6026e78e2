#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/VocabularyLists.hpp"

extern char** environ;

namespace auren::testsupport {

// Starts the store-writing helper program with `arguments`; returns its pid.
inline pid_t startWriter(const std::vector<std::string>& arguments) {
    const std::string path = std::string(AUREN_TEST_HELPERS_DIR) + "/WordListStoreWriter";
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status of a started helper; -1 when it did not exit normally.
inline int waitFor(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline int runWriter(const std::vector<std::string>& arguments) { return waitFor(startWriter(arguments)); }

// Whether the lock file at `path` can be locked at once, i.e. nobody holds it.
inline bool lockIsFree(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace auren::testsupport
