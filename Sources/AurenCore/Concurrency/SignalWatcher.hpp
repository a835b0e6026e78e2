#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace auren {

// The one watcher of SIGINT and SIGTERM that the interrupt handling of a
// command (InterruptCancellation) and the stop source of a recording
// (SignalStopController) share.
//
// While it watches, both signals are caught by a handler that only writes the
// signal's number to a pipe, so a signal never ends the process; a thread of
// its own reads the pipe and calls `onSignal` with each number, in arrival
// order, outside any signal context. `stop()` ends the watching: later
// signals are swallowed by the handler (as if ignored) until the caller gives
// the signals another disposition (`setDispositions`).
//
// The handler is per process, so one watcher is armed at a time: a newer
// watcher takes the signals over from an older one.
class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void(int signalNumber)> onSignal);
    // Stops watching; the dispositions stay as they are.
    ~SignalWatcher();

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Stops the watching thread. May be called more than once, from any
    // thread, including from `onSignal` itself.
    void stop();

    // Sets the disposition of SIGINT and SIGTERM (SIG_DFL, SIG_IGN).
    static void setDispositions(void (*handler)(int));

private:
    void watch();

    std::function<void(int)> onSignal_;
    int readFD_ = -1;
    int writeFD_ = -1;
    std::thread thread_;
    std::atomic<std::thread::id> watcherID_{};
    std::mutex stopMutex_;  // held only to send the stop once, never while joining
    bool stopped_ = false;
    std::mutex joinMutex_;  // held while joining; never taken by the watcher
};

}  // namespace auren
