#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <sys/file.h>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::testsupport {

// An environment whose lock step is the host's, watched: each run of busy
// answers on one descriptor (a lock found busy, then polled) runs
// `meanwhile` once, at its first busy answer and before that answer is
// given back, so that a test acts while the code under test waits for the
// lock. A run ends when the descriptor is locked or another one is tried;
// a descriptor number reused after a wait that timed out continues the run.
class LockContention {
public:
    explicit LockContention(std::function<void()> meanwhile = {})
        : state_(std::make_shared<State>()) {
        state_->meanwhile = std::move(meanwhile);
        env_.files.lock = [state = state_](int fd, int operation) {
            const int answer = FileSteps::systemLock(fd, operation);
            const int error = errno;
            const bool busy = answer != 0 && error == EWOULDBLOCK;
            bool first = false;
            {
                const std::lock_guard<std::mutex> held(state->mutex);
                ++state->attempts;
                first = busy && state->busyFD != fd;
                state->busyFD = busy ? fd : -1;
                if (first) ++state->contentions;
            }
            if (first && state->meanwhile) state->meanwhile();
            errno = error;
            return answer;
        };
    }

    // The environment to pass to the code under test.
    const SystemEnv& env() const { return env_; }
    // Lock steps taken, and runs of busy answers seen.
    int attempts() const {
        const std::lock_guard<std::mutex> held(state_->mutex);
        return state_->attempts;
    }
    int contentions() const {
        const std::lock_guard<std::mutex> held(state_->mutex);
        return state_->contentions;
    }

private:
    struct State {
        std::mutex mutex;
        std::function<void()> meanwhile;
        int busyFD = -1;
        int attempts = 0;
        int contentions = 0;
    };
    std::shared_ptr<State> state_;
    SystemEnv env_;
};

// An environment that finds every lock tried without waiting busy, as if
// another process held it; its other steps and blocking locks are the
// host's.
inline SystemEnv busyLockEnv() {
    SystemEnv env;
    env.files.lock = [](int fd, int operation) {
        if (operation == (LOCK_EX | LOCK_NB)) {
            errno = EWOULDBLOCK;
            return -1;
        }
        return FileSteps::systemLock(fd, operation);
    };
    return env;
}

}  // namespace auren::testsupport
