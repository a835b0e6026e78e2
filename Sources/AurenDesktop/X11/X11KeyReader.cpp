#include "AurenDesktop/X11/X11KeyReader.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

namespace auren {

std::unique_ptr<X11KeyReader> X11KeyReader::start(Request request) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return nullptr;
    std::unique_ptr<X11KeyReader> reader(new X11KeyReader(std::move(request), wake));
    std::optional<std::thread> thread =
        startedThread(reader->request_.env.get().startThread, [raw = reader.get()] { raw->run(); });
    if (!thread) return nullptr;
    reader->thread_ = std::move(*thread);
    return reader;
}

X11KeyReader::X11KeyReader(Request request, int wake) : request_(std::move(request)), wake_(wake) {}

X11KeyReader::~X11KeyReader() {
    stop();
    ::close(wake_);
}

void X11KeyReader::wake() noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void X11KeyReader::stop() noexcept {
    std::lock_guard guard(stopMutex_);
    if (thread_.joinable()) {
        const std::uint64_t stopping = 1ull << 62;
        [[maybe_unused]] const auto written = ::write(wake_, &stopping, sizeof stopping);
        thread_.join();
    }
    request_.connection.reset();
}

void X11KeyReader::run() {
    X11KeyConnection& connection = *request_.connection;
    Display* const display = connection.display();
    for (;;) {
        while (!connection.broken() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            request_.onEvent(connection, event);
        }
        if (connection.broken()) break;
        pollfd watched[2] = {{wake_, POLLIN, 0}, {connection.descriptor(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        // A closed connection first: the requests a wake-up brings would meet
        // the loss inside Xlib.
        if ((watched[1].revents & POLLNVAL) != 0) break;
        if ((watched[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0 && connection.serverClosed()) break;
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            const ssize_t got = ::read(wake_, &count, sizeof count);
            if (got == static_cast<ssize_t>(sizeof count) && count >= (1ull << 62)) break;
            request_.onWake(connection);
        }
    }
    if (request_.onEnd) request_.onEnd();
}

}  // namespace auren
