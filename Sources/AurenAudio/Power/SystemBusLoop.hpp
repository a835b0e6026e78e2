#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AurenAudio/Power/SystemBus.hpp"

namespace auren {

// Serves one system bus connection on a thread of its own: the thread reads
// the bus, runs the callbacks of its matches and runs the jobs handed to it,
// one at a time. Every use of the connection goes through a job, so the
// connection is only ever touched on that thread.
//
// Stopping (or destroying the loop) closes the connection on the thread and
// ends it. When that happens on the loop's own thread, from a job or a bus
// callback that held the last reference, the loop cannot wait for itself: it
// lets the thread finish by itself once the current callback returns.
class SystemBusLoop {
public:
    // Takes the connection and starts the thread, named `threadName` (at most
    // 15 bytes are kept).
    SystemBusLoop(SystemBus bus, std::string threadName);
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
    std::thread thread_;
};

}  // namespace auren
