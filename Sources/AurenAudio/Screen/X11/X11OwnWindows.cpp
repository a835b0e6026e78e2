#include "AurenAudio/Screen/X11/X11OwnWindows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AurenAudio/Screen/ScreenCapturePlan.hpp"

namespace auren::X11OwnWindows {

namespace {

struct Atoms {
    xcb_atom_t pid;
};

struct IdentityCookies {
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wmClass;
};

IdentityCookies askIdentity(xcb_connection_t* c, xcb_window_t window, const Atoms& atoms) {
    return {xcb_get_property(c, 0, window, atoms.pid, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256)};
}

Identity identity(xcb_connection_t* c, const IdentityCookies& cookies) {
    Identity result;
    if (const auto pid = x11Reply(xcb_get_property_reply(c, cookies.pid, nullptr));
        pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(pid.get()), sizeof value);
        result.processID = static_cast<std::int32_t>(value);
    }
    if (const auto wmClass = x11Reply(xcb_get_property_reply(c, cookies.wmClass, nullptr));
        wmClass && wmClass->format == 8) {
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get()));
        std::size_t start = 0;
        for (std::size_t i = 0; i <= length; ++i) {
            if (i == length || bytes[i] == '\0') {
                if (i > start) result.classNames.emplace_back(bytes + start, i - start);
                start = i + 1;
            }
        }
    }
    return result;
}

bool known(const Identity& identity) { return identity.processID || !identity.classNames.empty(); }

}  // namespace

bool isOwn(const Identity& identity, std::int32_t currentProcessID) {
    // Process 0 is none: a window that does not say its process.
    const std::int32_t processID = identity.processID.value_or(0);
    std::vector<std::string> names = identity.classNames;
    if (names.empty()) names.emplace_back();
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return ScreenCapturePlan::isOwn(name, processID, currentProcessID, std::nullopt);
    });
}

std::vector<ScreenRect> rectangles(const X11Connection& connection, std::int32_t currentProcessID) {
    xcb_connection_t* c = connection.get();
    const Atoms atoms{connection.atom("_NET_WM_PID")};
    const auto tree = x11Reply(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const auto count = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));

    struct Pending {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        IdentityCookies identity;
        xcb_query_tree_cookie_t inner;
    };
    std::vector<Pending> pending;
    pending.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        pending.push_back({window, xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                           askIdentity(c, window, atoms), xcb_query_tree(c, window)});
    }

    std::vector<ScreenRect> result;
    for (const auto& each : pending) {
        const auto attributes = x11Reply(xcb_get_window_attributes_reply(c, each.attributes, nullptr));
        const auto geometry = x11Reply(xcb_get_geometry_reply(c, each.geometry, nullptr));
        const Identity own = identity(c, each.identity);
        const auto inner = x11Reply(xcb_query_tree_reply(c, each.inner, nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;

        bool mine = known(own) && isOwn(own, currentProcessID);
        if (!known(own) && inner) {
            // A window manager's frame: the client window is inside it.
            const xcb_window_t* clients = xcb_query_tree_children(inner.get());
            const auto clientCount = static_cast<std::size_t>(xcb_query_tree_children_length(inner.get()));
            std::vector<IdentityCookies> asked;
            for (std::size_t i = 0; i < clientCount; ++i) asked.push_back(askIdentity(c, clients[i], atoms));
            for (const auto& cookies : asked) {
                const Identity client = identity(c, cookies);
                mine = mine || (known(client) && isOwn(client, currentProcessID));
            }
        }
        if (!mine) continue;
        const double border = 2.0 * geometry->border_width;
        result.push_back({static_cast<double>(geometry->x), static_cast<double>(geometry->y),
                          static_cast<double>(geometry->width) + border, static_cast<double>(geometry->height) + border});
    }
    return result;
}

void blackOut(ScreenImage& image, const ScreenRect& area, const std::vector<ScreenRect>& windows) {
    for (const auto& window : windows) {
        const auto left = static_cast<std::int64_t>(std::max(window.minX() - area.minX(), 0.0));
        const auto top = static_cast<std::int64_t>(std::max(window.minY() - area.minY(), 0.0));
        const auto right = std::min(static_cast<std::int64_t>(std::ceil(window.minX() + std::abs(window.width) - area.minX())),
                                    image.width);
        const auto bottom = std::min(
            static_cast<std::int64_t>(std::ceil(window.minY() + std::abs(window.height) - area.minY())), image.height);
        for (std::int64_t y = top; y < bottom; ++y) {
            for (std::int64_t x = left; x < right; ++x) {
                std::uint8_t* pixel = image.pixel(x, y);
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
        }
    }
}

}  // namespace auren::X11OwnWindows
