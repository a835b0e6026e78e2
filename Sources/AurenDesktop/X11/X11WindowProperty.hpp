#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "AurenDesktop/X11/X11KeyConnection.hpp"

namespace auren {

// What XGetWindowProperty gave for one property of a window, asked through
// the connection's error trap; the property's data is freed with it.
struct X11WindowProperty {
    struct Request {
        Window window = None;
        Atom property = None;
        long longs = 1;                // at most this many 32-bit units are read
        bool remove = false;           // the server deletes the property once it is read whole
        Atom type = AnyPropertyType;   // the type asked for
    };

    struct FreeData {
        void operator()(unsigned char* data) const noexcept { XFree(data); }
    };

    bool answered = false;  // the request caused no X error and succeeded
    Atom type = None;       // the property's type; None when it is not there
    int format = 0;         // 8, 16 or 32
    unsigned long count = 0;
    unsigned long after = 0;  // bytes left unread
    std::unique_ptr<unsigned char, FreeData> data;

    static X11WindowProperty read(X11KeyConnection& connection, const Request& request);
};

}  // namespace auren
