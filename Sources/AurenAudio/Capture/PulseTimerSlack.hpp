#pragma once

#include <chrono>
#include <map>
#include <optional>

namespace auren {

// The timer slack of a connection's loop thread, which every stream of the
// connection shares. A stream that starts times its start closely (its
// first buffer places it on the host clock), so while any stream is ready
// and has its first buffer still to come, the thread keeps time. Once none
// is, timers may run as late as the settled streams allow: the least slack
// one of them asks for (a settled stream without steady buffers asks none
// and limits nothing), or the thread's default without any.
class PulseTimerSlack {
public:
    using Stream = const void*;

    // `stream` is ready and its first buffer is not out yet.
    void starting(Stream stream);
    // `stream` delivered its first buffer; its timers may fire up to `slack`
    // late (zero: it asks for none).
    void settled(Stream stream, std::chrono::nanoseconds slack);
    // `stream` stopped.
    void gone(Stream stream);

    // The slack for the thread now; zero gives the thread its default.
    std::chrono::nanoseconds slack() const;

private:
    std::map<Stream, std::optional<std::chrono::nanoseconds>> streams_;  // none while starting
};

}  // namespace auren
