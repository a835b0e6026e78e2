#include "AurenAudio/Screen/X11/X11Displays.hpp"

#include <xcb/randr.h>

#include <algorithm>

namespace auren::X11Displays {

namespace {

X11Output rootWindow(const X11Connection& connection) {
    const auto& screen = connection.screen();
    return {screen.root, {0, 0, static_cast<double>(screen.width_in_pixels), static_cast<double>(screen.height_in_pixels)},
            0};
}

bool hasRandR(const X11Connection& connection) {
    const auto* extension = xcb_get_extension_data(connection.get(), &xcb_randr_id);
    if (extension == nullptr || extension->present == 0) return false;
    const auto version = x11Reply(xcb_randr_query_version_reply(
        connection.get(), xcb_randr_query_version(connection.get(), 1, 3), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 3);
}

}  // namespace

std::vector<X11Output> outputs(const X11Connection& connection) {
    if (!hasRandR(connection)) return {rootWindow(connection)};
    xcb_connection_t* c = connection.get();
    const auto resources = x11Reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, connection.root()), nullptr));
    if (!resources) return {rootWindow(connection)};
    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());

    std::vector<xcb_randr_get_output_info_cookie_t> infoCookies;
    for (int i = 0; i < count; ++i) {
        infoCookies.push_back(xcb_randr_get_output_info(c, ids[i], resources->config_timestamp));
    }
    std::vector<X11Output> result;
    for (int i = 0; i < count; ++i) {
        const auto info = x11Reply(xcb_randr_get_output_info_reply(c, infoCookies[static_cast<std::size_t>(i)], nullptr));
        if (!info || info->crtc == XCB_NONE) continue;
        const auto crtc = x11Reply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
        result.push_back({ids[i],
                          {static_cast<double>(crtc->x), static_cast<double>(crtc->y), static_cast<double>(crtc->width),
                           static_cast<double>(crtc->height)},
                          info->crtc});
    }
    if (result.empty()) return {rootWindow(connection)};
    return result;
}

std::uint32_t primary(const X11Connection& connection) {
    if (!hasRandR(connection)) return 0;
    const auto reply = x11Reply(xcb_randr_get_output_primary_reply(
        connection.get(), xcb_randr_get_output_primary(connection.get(), connection.root()), nullptr));
    return reply ? reply->output : 0;
}

std::vector<ScreenDisplayCandidate> candidates(const std::vector<X11Output>& outputs, std::uint32_t primary) {
    std::vector<X11Output> shown;
    std::uint32_t main = 0;
    for (const auto& output : outputs) {
        const auto mirrored = std::find_if(shown.begin(), shown.end(), [&](const X11Output& earlier) {
            return (output.crtc != 0 && earlier.crtc == output.crtc) || earlier.frame == output.frame;
        });
        // A primary output that mirrors another makes that one main.
        if (output.id == primary) main = mirrored == shown.end() ? output.id : mirrored->id;
        if (mirrored == shown.end()) shown.push_back(output);
    }
    if (main == 0 && !shown.empty()) main = shown.front().id;
    std::vector<ScreenDisplayCandidate> result;
    for (const auto& output : shown) result.push_back({output.id, output.frame, output.id == main});
    return result;
}

}  // namespace auren::X11Displays
