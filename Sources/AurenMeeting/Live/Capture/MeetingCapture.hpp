#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Live/Capture/CaptureRequest.hpp"

namespace auren {

// The capture of one epoch of a recording, as the recorder sees it: started
// once, its frames read until they end, stopped once.
//
// start() and stop() are tasks of the main executor; the capture must be
// kept alive (held by a shared_ptr) until they have ended. The counters and
// sets may be read from the main executor at any time.
class MeetingCapture {
public:
    virtual ~MeetingCapture() = default;

    // One element per captured buffer, each naming its track ("mic" or
    // "system"). Ends after the capture stops; ends with the error (an
    // AurenError or a CaptureInterruption) when the capture fails.
    virtual const std::shared_ptr<CapturedAudioStream>& frames() const = 0;

    // Host-clock seconds of second 0 of the meeting timeline; valid once
    // start() has returned.
    virtual double hostTimeOrigin() const = 0;

    // Captured buffers lost so far because the frames were not read in time.
    virtual std::int64_t droppedBuffers() const { return 0; }

    // The tracks known to be missing at this moment.
    virtual std::set<std::string> unavailableTracks() const { return {}; }

    // The tracks whose audio is missing at the end of the epoch (read after
    // stop()).
    virtual std::set<std::string> unavailableTailTracks() const { return unavailableTracks(); }

    // Returns once capturing has begun; throws when it cannot begin.
    virtual Task<void> start(CaptureRequest request) = 0;

    // Returns once capturing has ended; throws when a stop failed.
    virtual Task<void> stop() = 0;
};

}  // namespace auren
