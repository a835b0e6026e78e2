#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/X11/X11KeyConnection.hpp"

namespace auren {

// The thread that reads a key connection's events: it takes over the
// connection, hands each event to `onEvent` and, whenever it is woken, runs
// `onWake` (where its owner's requests are applied to the connection, which
// no other thread touches meanwhile). It ends when stopped or when the server
// goes away, and is joined by stop() and by the destructor.
class X11KeyReader {
public:
    struct Request {
        std::unique_ptr<X11KeyConnection> connection;
        std::function<void(X11KeyConnection&, XEvent&)> onEvent;
        std::function<void(X11KeyConnection&)> onWake;
        // Runs on the reader's thread as it ends, however it ends.
        std::function<void()> onEnd;
        std::reference_wrapper<const SystemEnv> env;
    };

    // Starts the thread; nullptr when no wake-up descriptor or thread can be
    // had (the connection is closed then).
    static std::unique_ptr<X11KeyReader> start(Request request);
    ~X11KeyReader();
    X11KeyReader(const X11KeyReader&) = delete;
    X11KeyReader& operator=(const X11KeyReader&) = delete;

    // Wakes the thread so that it runs onWake; from any thread.
    void wake() noexcept;
    // Ends the thread and joins it, then closes the connection (its grabs go
    // with it); callable more than once, not from the reader's thread.
    void stop() noexcept;

private:
    X11KeyReader(Request request, int wake);
    void run();

    Request request_;
    int wake_ = -1;
    std::mutex stopMutex_;
    std::thread thread_;
};

}  // namespace auren
