#include "AurenAudio/Screen/X11/SyntheticInputPermission.hpp"

#include <cstdlib>
#include <cstring>

#include "AurenAudio/Screen/X11/X11Connection.hpp"

namespace auren::SyntheticInputPermission {

bool granted() {
    const auto connection = X11Connection::open();
    if (!connection) return false;
    const char* const extension = "XTEST";
    xcb_generic_error_t* error = nullptr;
    const auto reply = x11Reply(xcb_query_extension_reply(
        connection->get(),
        xcb_query_extension(connection->get(), static_cast<std::uint16_t>(std::strlen(extension)), extension), &error));
    std::free(error);
    return reply != nullptr && reply->present != 0;
}

}  // namespace auren::SyntheticInputPermission
