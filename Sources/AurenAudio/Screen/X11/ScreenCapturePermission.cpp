#include "AurenAudio/Screen/X11/ScreenCapturePermission.hpp"

#include <cstdlib>
#include <string_view>

#include "AurenAudio/Screen/X11/X11Connection.hpp"

namespace auren::ScreenCapturePermission {

bool granted() {
    // Under Wayland the X server reaches only X11 clients, not the screen.
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session != nullptr && std::string_view(session) == "wayland") return false;
    const auto connection = X11Connection::open();
    if (!connection) return false;
    xcb_generic_error_t* error = nullptr;
    const auto image = x11Reply(xcb_get_image_reply(
        connection->get(),
        xcb_get_image(connection->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), 0, 0, 1, 1, ~0U), &error));
    std::free(error);
    return image != nullptr;
}

}  // namespace auren::ScreenCapturePermission
