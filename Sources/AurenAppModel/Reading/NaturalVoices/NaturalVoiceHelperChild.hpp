#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// One natural-voice helper, shared by its render's launch, its exit, its
// cancellation, its delayed kill and the registry of running helpers. The
// child is opened as a pidfd when its pid is recorded, which happens on the
// main executor before the child watcher there can reap it, so a signal
// sent through it reaches that child and no process that later got its pid.
// A signal goes out only while the child is attached and has not ended.
// Safe from any thread.
class NaturalVoiceHelperChild {
public:
    // Told of every signal that went out (pid, signal); called under the
    // handle's lock, so it must not call back into the handle.
    using SignalSent = std::function<void(std::int32_t pid, int signal)>;

    explicit NaturalVoiceHelperChild(SignalSent sent = {}) : sent_(std::move(sent)) {}
    NaturalVoiceHelperChild(const NaturalVoiceHelperChild&) = delete;
    NaturalVoiceHelperChild& operator=(const NaturalVoiceHelperChild&) = delete;

    // Records the started child unless it has ended already; true when the
    // render was cancelled meanwhile and the child must be stopped now.
    bool attach(std::int32_t pid);
    // The render's task was cancelled; true when the child is attached and
    // still runs, so that it must be stopped now.
    bool cancel();
    // The child was reaped: no signal goes out from now on.
    void markEnded();

    // Sends `signal` to the child while it is attached and runs; true when
    // it went out.
    bool signal(int signal);

    // The child's pid while it is attached and runs.
    std::optional<std::int32_t> pid() const;
    bool hasEnded() const;
    bool isCancelled() const;

private:
    bool signalLocked(int signal) AUREN_REQUIRES(mutex_);

    const SignalSent sent_;
    mutable Mutex mutex_;
    std::int32_t pid_ AUREN_GUARDED_BY(mutex_) = 0;
    UniqueFD process_ AUREN_GUARDED_BY(mutex_);
    bool cancelled_ AUREN_GUARDED_BY(mutex_) = false;
    bool ended_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace auren
