#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "AurenAudio/Screen/ScreenCapturePlan.hpp"
#include "AurenAudio/Screen/ScreenCaptureSystem.hpp"
#include "AurenAudio/Screen/X11/ScreenGrabLoop.hpp"
#include "AurenAudio/Screen/X11/X11Displays.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// The screen capture over X11: the displays are the RandR outputs with a
// CRTC (mirrors left out, the primary one main; the root window when there
// are none), and each stream grabs its output's rectangle every `interval`,
// scaled to at most 2560 pixels on the longer side. Used on the main
// executor; the X server is asked on worker threads.
class LiveScreenCaptureSystem final : public ScreenCaptureSystem {
public:
    explicit LiveScreenCaptureSystem(BootClock::duration interval = std::chrono::seconds(2)) : interval_(interval) {}

    // Throws "No display is available to capture." without an X server; the
    // last listing stays then.
    Task<std::vector<ScreenDisplayCandidate>> displays() override;
    // A stream of a display of the last listing (mirrors included).
    std::shared_ptr<ScreenStreamControl> stream(const ScreenDisplay& display,
                                                std::shared_ptr<ScreenDisplayOutput> output) override;

private:
    const BootClock::duration interval_;
    std::optional<std::vector<X11Output>> content_;
};

// One display's X11 stream: `start` opens its own connection and starts the
// grab loop; `stop` ends the loop and lets the output go.
class LiveScreenStream final : public ScreenStreamControl {
public:
    LiveScreenStream(ScreenRect area, ScreenCapturePlan::Size size, BootClock::duration interval,
                     std::shared_ptr<ScreenDisplayOutput> output);

    Task<void> start() override;
    Task<void> stop() override;

private:
    const ScreenRect area_;
    const ScreenCapturePlan::Size size_;
    const BootClock::duration interval_;
    std::shared_ptr<ScreenDisplayOutput> output_;
    std::shared_ptr<ScreenGrabLoop> loop_;
};

}  // namespace auren
