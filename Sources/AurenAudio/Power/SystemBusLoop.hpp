#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

// Serves one system bus connection on a thread of the worker pool (one job
// for the loop's whole life): the thread reads the bus, runs the callbacks of
// its matches and runs the jobs handed to it, one at a time. Every use of the
// connection goes through a job, so the connection is only ever touched on
// that thread.
//
// Stopping (or destroying the loop) closes the connection on the thread and
// ends the loop's job, and waits for that. When that happens on the loop's
// own thread, from a job or a bus callback that held the last reference, the
// loop cannot wait for itself: its job ends once the current callback
// returns, and the pool, which owns the thread, joins it. The pool's shutdown
// stops the loop too.
class SystemBusLoop {
public:
    // Takes the connection and starts the loop on a thread of `workers`,
    // named `threadName` while it serves the loop (at most 15 bytes are
    // kept). Throws std::runtime_error when the pool is shutting down.
    SystemBusLoop(SystemBus bus, std::string threadName, WorkerPool& workers = WorkerPool::current());
    ~SystemBusLoop();
    SystemBusLoop(const SystemBusLoop&) = delete;
    SystemBusLoop& operator=(const SystemBusLoop&) = delete;

    using Job = std::function<void(sd_bus*)>;

    // Runs `job` on the loop's thread and waits for it; runs it in place when
    // called on that thread. False (nothing run) once the loop has stopped.
    // `job` receives no bus (nullptr) once the connection has been lost.
    bool sync(const Job& job);
    // Queues `job` and returns at once; false once the loop has stopped.
    bool async(Job job);

    // True on the loop's own thread.
    bool isCurrent() const noexcept;
    // False once the bus has failed (the daemon went away); jobs then receive
    // no bus.
    bool connected() const noexcept;

    // Runs the jobs already queued, closes the connection and ends the
    // thread. Later calls do nothing.
    void stop();

    // Called on the loop's thread once, when the connection fails while the
    // loop runs, with the negative error number.
    void onConnectionLost(std::function<void(int)> handler);

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace auren
