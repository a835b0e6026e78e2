#pragma once

#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// One display's configured stream of frames, as the meeting screen capture
// drives it (on its main executor).
class ScreenStreamControl {
public:
    virtual ~ScreenStreamControl() = default;

    // Returns once the stream runs; throws the platform's error.
    virtual Task<void> start() = 0;
    // Returns once the stream was told to stop and answered; never throws.
    virtual Task<void> stop() = 0;
};

}  // namespace auren
