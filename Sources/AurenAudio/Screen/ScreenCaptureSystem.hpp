#pragma once

#include <memory>
#include <vector>

#include "AurenAudio/Screen/ScreenDisplayCandidate.hpp"
#include "AurenAudio/Screen/ScreenDisplayOutput.hpp"
#include "AurenAudio/Screen/ScreenStreamControl.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

namespace auren {

// The platform as the meeting screen capture reaches it (on its main
// executor): the displays that can be captured, and a configured, not yet
// started stream of one of them.
class ScreenCaptureSystem {
public:
    virtual ~ScreenCaptureSystem() = default;

    // Throws the platform's error.
    virtual Task<std::vector<ScreenDisplayCandidate>> displays() = 0;
    // Throws "No display is available to capture." for a display that the
    // last listing did not show, or the platform's error.
    virtual std::shared_ptr<ScreenStreamControl> stream(const ScreenDisplay& display,
                                                        std::shared_ptr<ScreenDisplayOutput> output) = 0;
};

}  // namespace auren
