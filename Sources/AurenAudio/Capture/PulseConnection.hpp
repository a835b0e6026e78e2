#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Capture/PulseInfo.hpp"
#include "AurenAudio/Capture/PulseTimerSlack.hpp"

namespace auren {

// A failure of the sound server or of the connection to it, with libpulse's
// error code (PA_ERR_ACCESS when the server refused us).
class PulseError : public std::exception {
public:
    explicit PulseError(int code);
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    int code_;
    std::string text_;
};

// One connection to the sound server (the one PULSE_SERVER names, else the
// user's default; never started on demand), with its own threaded main loop.
// Every libpulse callback of the connection and of its streams runs on that
// loop's thread, holding the loop's lock.
//
// The blocking queries must not be called from the loop's thread. The
// connection must outlive its streams and must not be destroyed from its own
// loop's thread.
class PulseConnection {
public:
    // Connects and returns once the server has accepted us. Throws PulseError
    // when there is no server or it refuses the connection. `threadName` names
    // the loop's thread (at most 15 bytes are kept).
    PulseConnection(const std::string& clientName, const std::string& threadName);
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Holds the loop's lock for a scope (not on the loop's own thread, where
    // callbacks already hold it).
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* mainloop_;
    };

    pa_context* context() const noexcept { return context_; }
    pa_threaded_mainloop* mainloop() const noexcept { return mainloop_; }

    // Whether the connection is still up (loop's lock held or from a callback).
    bool isUp() const;

    // With the loop's lock held: waits until `done()` answers true, woken by
    // `signal()`. Throws PulseError once the connection is lost.
    void waitUntil(const std::function<bool()>& done);
    // Wakes whoever waits in waitUntil (from callbacks).
    void signal();

    // With the loop's lock held: where a stream of this connection stands,
    // for the loop thread's timer slack (see PulseTimerSlack), which lets the
    // thread's timers fire late so that one due between two of the server's
    // sends runs at the next send instead of waking the thread on its own.
    // `stream` identifies the stream. Applied at once on the loop's thread,
    // else by the loop thread when it next runs.
    void streamStarting(const void* stream);
    void streamSettled(const void* stream, std::chrono::nanoseconds slack);
    void streamGone(const void* stream);

    // With the loop's lock held: the end of a stream of a connection. Its
    // callbacks are cleared, so that none runs after this, it is
    // disconnected unless it never connected, and its reference is dropped.
    static void closeStream(pa_stream* stream);

    // Blocking queries (not on the loop's thread); throw PulseError, with the
    // server's own error when it refuses the query.
    PulseServerInfo serverInfo();
    std::vector<PulseSourceInfo> sources();
    // Nothing when the server knows no source of that name.
    std::optional<PulseSourceInfo> source(const std::string& name);
    std::vector<PulseSinkInfo> sinks();
    // The sink of that index; PA_ERR_NOENTITY when the server has none.
    PulseSinkInfo sink(std::uint32_t index);
    std::vector<PulseSinkInputInfo> sinkInputs();
    std::vector<PulseClientInfo> clients();

    // Subscribes to server events; `handler` runs on the loop's thread with
    // the event's facility and kind (PA_SUBSCRIPTION_EVENT_*) and the object's
    // index. Throws PulseError.
    using EventHandler = std::function<void(pa_subscription_event_type_t facility, pa_subscription_event_type_t kind,
                                            std::uint32_t index)>;
    void subscribe(pa_subscription_mask_t mask, EventHandler handler);

    // Called once, on the loop's thread, when the connection is lost after
    // it was made (the server quit or dropped us). Set before it can happen.
    void setLostHandler(std::function<void()> handler);

    // Runs an operation that `begin` starts (loop's lock held by this call)
    // and waits for it to finish. Throws PulseError.
    void runOperation(const std::function<pa_operation*()>& begin);

    static PulseProperties properties(const pa_proplist* list);

private:
    // Disconnects, ends the loop's thread and frees both.
    void close();
    static void stateChanged(pa_context* context, void* userdata);
    static void eventArrived(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                             void* userdata);
    // With the loop's lock held: the timer slack the streams ask for, on
    // the loop's thread.
    void applyTimerSlack();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
    bool lostReported_ = false;
    EventHandler eventHandler_;
    std::function<void()> lostHandler_;
    PulseTimerSlack timerSlack_;
    std::optional<std::chrono::nanoseconds> appliedSlack_;  // none before the first
    bool slackQueued_ = false;  // the loop thread applies it when it next runs
};

}  // namespace auren
