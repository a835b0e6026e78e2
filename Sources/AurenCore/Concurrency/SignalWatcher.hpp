#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

// The one watcher of the signals that ask the process to end (SIGINT, SIGTERM
// and SIGHUP, which a closed terminal sends) that the interrupt handling of a
// command (InterruptCancellation) and the stop source of a recording
// (SignalStopController) share.
//
// A hangup that was ignored when the first watcher was armed (the process
// runs under nohup) stays ignored: it is neither watched nor given another
// disposition, ever.
//
// While it watches, the signals are caught by a handler that only writes the
// signal's number to a pipe, so a signal never ends the process; a thread of
// its own reads the pipe and calls `onSignal` with each number, in arrival
// order, outside any signal context. That thread is a worker of the pool
// given to the constructor, taken for as long as the watcher watches.
// `stop()` ends the watching: later
// signals are swallowed by the handler (as if ignored) until the caller gives
// the signals another disposition (`setDispositions`).
//
// The handler is per process, so one watcher is armed at a time: a newer
// watcher takes the signals over from an older one.
class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void(int signalNumber)> onSignal,
                           WorkerPool& workers = WorkerPool::current());
    // Stops watching; the dispositions stay as they are.
    ~SignalWatcher();

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Stops the watching and waits until the watching job has ended. May be
    // called more than once, from any thread, including from `onSignal`
    // itself (which cannot wait for itself: its job ends when `onSignal`
    // returns, and the pool joins the thread).
    void stop() AUREN_EXCLUDES(stopMutex_);

    // Sets the disposition of every watched signal (SIG_DFL, SIG_IGN).
    static void setDispositions(void (*handler)(int));

    // Ends the process as `signalNumber`, one of the watched signals, does by
    // its default action: every watched signal gets its default action, and
    // the signal is raised in the calling thread. Returns only if that action
    // does not end the process (an ignored hangup).
    static void endBy(int signalNumber);

private:
    // Shared with the watching job, which may end after the watcher when
    // the watcher goes from within `onSignal`.
    struct State {
        std::function<void(int)> onSignal;
        int readFD = -1;
        int writeFD = -1;
        std::atomic<std::thread::id> watcherID{};
        Mutex mutex;
        ConditionVariable endedSignal;
        bool ended AUREN_GUARDED_BY(mutex) = false;
        ~State();
    };
    static void watch(State& state);

    const std::shared_ptr<State> state_ = std::make_shared<State>();
    Mutex stopMutex_;  // held only to send the stop once, never while waiting
    bool stopped_ AUREN_GUARDED_BY(stopMutex_) = false;
};

}  // namespace auren
