#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/X11/X11KeyConnection.hpp"

namespace auren {

// One conversion of an X selection (PRIMARY, CLIPBOARD) into one target,
// waited for on the caller's connection up to a time limit on the
// environment's clock. A refused conversion, an owner that does not answer in
// time and an incremental (INCR) answer all read as nothing.
class X11SelectionRead {
public:
    struct Data {
        Atom type = None;
        int format = 8;
        std::string bytes;
    };

    struct Request {
        std::reference_wrapper<X11KeyConnection> connection;
        std::reference_wrapper<const SystemEnv> env;
        Atom selection = None;
        Atom target = None;
        BootClock::duration timeout = std::chrono::seconds(1);
    };

    static std::optional<Data> read(const Request& request);
};

}  // namespace auren
