#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Capture/CaptureRequest.hpp"

namespace auren {

// One capture epoch of a meeting: started once with a request, stopped once;
// its frames arrive on `frames()` for one reader until the stream ends (by
// the stop, or with the error that ended the capture). A new capture is made
// for each epoch. The getters may be called from any thread; `start` and
// `stop` are coroutines of the recorder's executor and must be awaited while
// the capture is kept alive by its owner.
class MeetingCapture {
public:
    virtual ~MeetingCapture() = default;

    virtual std::shared_ptr<CapturedAudioStream> frames() = 0;
    // The host-clock time in seconds of the capture's timeline origin.
    virtual double hostTimeOrigin() const = 0;
    // Audio buffers this capture has dropped so far.
    virtual std::int64_t droppedBuffers() const = 0;
    // Tracks the capture cannot deliver now ("system" while system audio is
    // lost and being retried).
    virtual std::set<std::string> unavailableTracks() const = 0;
    // Tracks whose audio was unavailable when the capture stopped.
    virtual std::set<std::string> unavailableTailTracks() const = 0;

    virtual Task<void> start(CaptureRequest request) = 0;
    virtual Task<void> stop() = 0;
};

}  // namespace auren
