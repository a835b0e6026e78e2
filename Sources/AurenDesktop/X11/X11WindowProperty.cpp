#include "AurenDesktop/X11/X11WindowProperty.hpp"

namespace auren {

X11WindowProperty X11WindowProperty::read(X11KeyConnection& connection, const Request& request) {
    X11WindowProperty read;
    unsigned char* data = nullptr;
    int status = BadImplementation;
    const int error = connection.checkedRequests([&] {
        status = XGetWindowProperty(connection.display(), request.window, request.property, 0, request.longs,
                                    request.remove ? True : False, request.type, &read.type, &read.format,
                                    &read.count, &read.after, &data);
    });
    read.data.reset(data);
    read.answered = error == Success && status == Success;
    return read;
}

}  // namespace auren
