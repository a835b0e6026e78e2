#pragma once

#include <map>
#include <memory>
#include <stop_token>
#include <string>

#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenAudio/Recording/ChunkWriterPump.hpp"
#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/Recorder/EpochMonitor.hpp"
#include "AurenMeeting/Live/Recorder/SessionClock.hpp"

namespace auren {

// The frame consumer of one capture epoch: each frame converted to the
// recording's format, handed to the chunk writer's pump and the live track
// of its track, and noted by the epoch monitor, which also hears how the
// epoch's stream ended. Frames are handled on the capture threads that hand
// them over, one at a time; the thread that runs the consumer waits for
// their end.
class EpochFrameConsumer {
public:
    struct Request {
        std::shared_ptr<CapturedAudioStream> frames;
        std::shared_ptr<ChunkWriterPump> pump;
        std::map<std::string, std::shared_ptr<LiveTrack>> live;
        std::shared_ptr<EpochMonitor> monitor;
        int epoch = 0;
        std::shared_ptr<SessionClock> clock;
    };

    explicit EpochFrameConsumer(Request request);

    // Until the frames end, a frame fails to be handled or `token` stops;
    // what the converter still holds is handed on, then the monitor told
    // that the epoch ended.
    void run(std::stop_token token);

private:
    void handleFrame(const CapturedAudio& audio);

    const Request request_;
};

}  // namespace auren
