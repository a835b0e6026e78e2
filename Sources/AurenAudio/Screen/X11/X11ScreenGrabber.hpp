#pragma once

#include <cstdint>
#include <memory>

#include "AurenAudio/Screen/ScreenDisplayCandidate.hpp"
#include "AurenAudio/Screen/ScreenImage.hpp"
#include "AurenAudio/Screen/X11/X11Connection.hpp"

namespace auren {

// Reads one rectangle of the root window, through a shared-memory segment
// (MIT-SHM) when the server offers one, else with a plain GetImage; this
// system's own windows are blacked out of every picture. Has its own
// connection; used from one thread.
class X11ScreenGrabber {
public:
    // Throws AurenError::unavailable when the display cannot be opened or
    // its pixels are not 32-bit little-endian.
    explicit X11ScreenGrabber(ScreenRect area);
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    // The area's current picture; throws AurenError::unavailable when the
    // server cannot give it (the display went away).
    ScreenImage grab();

    bool usesSharedMemory() const noexcept { return segment_ != 0; }

private:
    void attachSharedMemory();
    void detachSharedMemory();

    std::unique_ptr<X11Connection> connection_;
    const ScreenRect area_;
    const std::int64_t width_;
    const std::int64_t height_;
    std::uint32_t segment_ = 0;  // the server's id of the attached segment
    void* memory_ = nullptr;
};

}  // namespace auren
