/*
 * Starts the file_lock_holder helper with pipes as its standard input and output, and waits for
 * seven bytes from it as the sign that the lock is held. The write end of its input stays open
 * until the destructor closes it and waits for the helper to exit.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace auren::testsupport {

// Another process holding an exclusive flock on a file until this object is
// destroyed. The constructor returns once the lock is held.
class LockHolderProcess {
public:
    explicit LockHolderProcess(const std::filesystem::path& lockFile) {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps the child from inheriting the write end of its own input, which
        // would hold off end of file after the destructor's close.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates made by dup2 lose the close-on-exec flag, so these two ends survive into
        // the helper.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        const std::string program = std::string(AUREN_TEST_HELPERS_DIR) + "/file_lock_holder";
        const std::string path = lockFile.string();
        char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        if (spawned != 0) {
            ::close(fromChild[0]);
            throw std::runtime_error("cannot start file_lock_holder");
        }
        char ready[7] = {};
        std::size_t got = 0;
        // A pipe may deliver the bytes in pieces, say 3 and then 4, so reads add up until all 7
        // are in.
        while (got < sizeof ready) {
            const ssize_t count = ::read(fromChild[0], ready + got, sizeof ready - got);
            if (count <= 0) break;
            got += static_cast<std::size_t>(count);
        }
        ::close(fromChild[0]);
        if (got != sizeof ready) throw std::runtime_error("file_lock_holder did not take the lock");
    }

    // Closing comes first: waiting with the pipe still open could block forever.
    ~LockHolderProcess() {
        ::close(input_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    LockHolderProcess(const LockHolderProcess&) = delete;
    LockHolderProcess& operator=(const LockHolderProcess&) = delete;

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

}  // namespace auren::testsupport
