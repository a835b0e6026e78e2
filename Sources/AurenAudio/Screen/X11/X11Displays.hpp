#pragma once

#include <cstdint>
#include <vector>

#include "AurenAudio/Screen/ScreenDisplayCandidate.hpp"
#include "AurenAudio/Screen/X11/X11Connection.hpp"

namespace auren {

// One RandR output with a CRTC (or, without RandR outputs, the root window):
// its XID, the CRTC's rectangle in root-window pixels and its CRTC.
struct X11Output {
    std::uint32_t id = 0;
    ScreenRect frame{};
    std::uint32_t crtc = 0;

    bool operator==(const X11Output&) const = default;
};

// The displays of an X server as the meeting screen capture sees them.
namespace X11Displays {

// The outputs that show a picture, in the server's order; the root window
// alone when there are none.
std::vector<X11Output> outputs(const X11Connection& connection);

// The primary output's XID; 0 when there is none.
std::uint32_t primary(const X11Connection& connection);

// The displays to offer: every output that does not mirror an earlier one
// (an output on the same CRTC as an earlier output, or on a CRTC showing
// exactly the same rectangle); the main one is the primary output, else the
// first.
std::vector<ScreenDisplayCandidate> candidates(const std::vector<X11Output>& outputs, std::uint32_t primary);

}  // namespace X11Displays

}  // namespace auren
