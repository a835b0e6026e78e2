#pragma once

#include <optional>
#include <stop_token>

#include "AurenAudio/Values/CapturedAudio.hpp"

namespace auren {

// The microphone of one dictation. Every call blocks; the controller makes
// them on the worker pool, one at a time but for stop(), which may come
// while nextFrame() waits.
class DictationCapture {
public:
    virtual ~DictationCapture() = default;

    // Starts the microphone; throws when it cannot.
    virtual void start() = 0;
    // Stops it and ends the frames: a waiting or later nextFrame() returns
    // none. Throws when stopping fails.
    virtual void stop() = 0;
    // The next captured frame; none once the frames have ended (or when
    // `token` is stopped); throws when the capture failed.
    virtual std::optional<CapturedAudio> nextFrame(std::stop_token token) = 0;
};

}  // namespace auren
