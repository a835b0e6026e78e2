#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace auren {

// Whether the program a process runs is still the file on disk. Made when the
// process starts: it remembers where "/proc/<pid>/exe" points and the device
// and inode of the running program. The program counts as replaced once that
// link ends in " (deleted)" (the file was removed or renamed over), or the
// remembered path names another file or none (a new build put in its place);
// also when nothing could be read when it was made.
class ExecutableReplacement {
public:
    // This process's own program.
    static ExecutableReplacement self();
    // The program of process `pid`.
    static ExecutableReplacement ofProcess(pid_t pid);

    bool replaced() const;
    // The remembered path; none when it could not be read.
    const std::optional<std::string>& path() const noexcept { return path_; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    explicit ExecutableReplacement(std::string link);
    static std::optional<std::string> readLink(const std::string& link);
    static std::optional<Identity> identity(const std::string& path);

    std::string link_;
    std::optional<std::string> path_;
    std::optional<Identity> running_;
};

}  // namespace auren
