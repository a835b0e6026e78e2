#pragma once

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <functional>
#include <mutex>
#include <unordered_map>

namespace auren {

// Which threaded main loop each libpulse context of the process runs on, so
// that a context's teardown (its disconnect and its last reference) holds
// that loop's lock when it comes from another thread. libpulse frees the
// context's I/O and timer events in that teardown, and the loop's thread
// scans the same lists as it runs: without the lock the loop's own checks
// abort the process ("Assertion 'm->io_events_please_scan == 0' failed").
// Qt 6.4's audio engine disconnects its context that way as the program
// exits, so any program that played or listed audio through Qt could abort
// at exit while the sound server sent it an event (a sink that fell idle, a
// volume changed by another program). The lock is the loop's own, which
// libpulse makes recursive, so a caller that already holds it is unchanged.
class PulseContextLoops {
public:
    // Whether the calling thread is `loop`'s own.
    using InLoopThread = std::function<bool(pa_threaded_mainloop* loop)>;

    // `loop` handed out `api` (the pointer its contexts are made with).
    void apiOf(pa_threaded_mainloop* loop, const pa_mainloop_api* api);
    // `context` was made on `api`: tracked when a threaded loop handed it out,
    // forgotten otherwise (an address a freed context left may come again).
    void contextMade(const pa_context* context, const pa_mainloop_api* api);
    // `loop` is freed: neither it nor its contexts are tracked any more.
    void loopFreed(pa_threaded_mainloop* loop);

    // The loop whose lock a teardown of `context` on the calling thread
    // takes: its threaded loop unless it is called from that loop's thread
    // (where callbacks already hold the lock); none for a context on another
    // kind of loop.
    pa_threaded_mainloop* loopToLock(const pa_context* context, const InLoopThread& inLoopThread) const;

    // The process's one record, which libpulse's calls in this program
    // keep; never destroyed, as libpulse is called until the process ends.
    static PulseContextLoops& process();

private:
    mutable std::mutex mutex_;
    std::unordered_map<const pa_mainloop_api*, pa_threaded_mainloop*> loops_;
    std::unordered_map<const pa_context*, pa_threaded_mainloop*> contexts_;
};

}  // namespace auren
