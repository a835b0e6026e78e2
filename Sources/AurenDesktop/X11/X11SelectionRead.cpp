#include "AurenDesktop/X11/X11SelectionRead.hpp"

#include <poll.h>

#include <cerrno>

#include "AurenDesktop/X11/X11WindowProperty.hpp"

namespace auren {

namespace {

// At most 16 MiB of answer: more comes only by INCR.
constexpr long selectionReadLongs = 4L * 1024 * 1024;

// Waits for the SelectionNotify of `window`; false at the deadline or when
// the connection breaks.
bool awaitSelectionNotify(const X11SelectionRead::Request& request, Window window, XEvent& event) {
    X11KeyConnection& connection = request.connection.get();
    Display* const display = connection.display();
    const BootClock::time_point deadline = request.env.get().bootNow() + request.timeout;
    for (;;) {
        if (connection.broken()) return false;
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event) == True) return true;
        const BootClock::duration left = deadline - request.env.get().bootNow();
        if (left <= BootClock::duration::zero()) return false;
        pollfd watched{connection.descriptor(), POLLIN, 0};
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int ready = ::poll(&watched, 1, static_cast<int>(milliseconds));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && connection.serverClosed()) return false;
        if (ready > 0) XPending(display);
    }
}

}  // namespace

std::optional<X11SelectionRead::Data> X11SelectionRead::read(const Request& request) {
    X11KeyConnection& connection = request.connection.get();
    Display* const display = connection.display();
    const Atom property = XInternAtom(display, "AUREN_SELECTION", False);
    const Atom incremental = XInternAtom(display, "INCR", False);
    Window window = None;
    connection.checkedRequests([&] {
        XSetWindowAttributes attributes{};
        window = XCreateWindow(display, connection.root(), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
                               &attributes);
        XConvertSelection(display, request.selection, request.target, property, window, CurrentTime);
    });
    if (window == None) return std::nullopt;
    std::optional<Data> data;
    XEvent event;
    if (awaitSelectionNotify(request, window, event) && event.xselection.property != None) {
        const X11WindowProperty read = X11WindowProperty::read(
            connection, {.window = window, .property = property, .longs = selectionReadLongs, .remove = true});
        if (read.answered && read.type != None && read.type != incremental && read.after == 0) {
            const std::size_t unit = read.format == 32 ? sizeof(long) : static_cast<std::size_t>(read.format / 8);
            data = Data{.type = read.type, .format = read.format,
                        .bytes = std::string(reinterpret_cast<const char*>(read.data.get()), read.count * unit)};
        }
    }
    connection.checkedRequests([&] { XDestroyWindow(display, window); });
    return data;
}

}  // namespace auren
