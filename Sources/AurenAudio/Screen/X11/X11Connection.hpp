#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace auren {

// A reply of libxcb, freed with the reply.
template <class Reply>
using X11Reply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
X11Reply<Reply> x11Reply(Reply* reply) {
    return X11Reply<Reply>(reply, &std::free);
}

// One connection to the X server named by DISPLAY (authorised through
// XAUTHORITY), with its first screen. Used from one thread at a time.
class X11Connection {
public:
    // Nothing when no X server can be reached.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const noexcept { return connection_; }
    const xcb_screen_t& screen() const noexcept { return *screen_; }
    xcb_window_t root() const noexcept { return screen_->root; }
    // The connection broke (the server went away, a request failed fatally).
    bool hasError() const noexcept { return xcb_connection_has_error(connection_) != 0; }

    // The atom of `name`; XCB_ATOM_NONE when it cannot be had.
    xcb_atom_t atom(const char* name) const;

private:
    X11Connection(xcb_connection_t* connection, const xcb_screen_t* screen)
        : connection_(connection), screen_(screen) {}

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
};

}  // namespace auren
