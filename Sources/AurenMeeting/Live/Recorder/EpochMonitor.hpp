#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenMeeting/Live/Recorder/RecorderInput.hpp"

namespace auren {

// What the frame consumer of the capture epochs and the recorder share, one
// lock around it: the first frame of the current epoch, how each epoch's
// frame stream ended, which stops the recorder asked for, per-track frame
// information and dropped frames. Frame arrival and stream end are queued as
// state-machine inputs until the run loop takes them, and its listener told. One monitor serves
// every epoch of a recording. Every call is short and never waits.
class EpochMonitor {
public:
    // Per-track frame information, kept across epochs. Session seconds.
    struct TrackInfo {
        double lastFrameAt = 0;   // when the newest frame was received
        double lastFrameEnd = 0;  // the latest start plus duration of any frame
        double seconds = 0;       // total duration of the frames received
        double sampleRate = 0;    // of the newest frame
        int channels = 0;         // of the newest frame
        bool operator==(const TrackInfo&) const = default;
    };

    // Why a frame stream ended, as far as the monitor tells ends apart.
    struct StreamError {
        // The system interrupted the capture: its configuration changed, or
        // the user stopped sharing the audio. `none` for any other error.
        enum class Interruption { none, configurationChanged, userStoppedSharing };
        Interruption interruption = Interruption::none;
        std::string description;  // the error's sentence, for any other error
    };

    EpochMonitor() : state_(State{}) {}
    EpochMonitor(const EpochMonitor&) = delete;
    EpochMonitor& operator=(const EpochMonitor&) = delete;

    // Starts the view of a new epoch; stop requests and ends of older epochs
    // are forgotten, queued inputs and track information stay.
    void begin(int epoch);

    // One frame of `track` arrived at `at`. The first frame of the current
    // epoch queues `captureRunning`; every frame updates its track.
    void received(int epoch, const std::string& track, const PCMFrame& frame, double at);

    // The frame stream of `epoch` finished, with the error that ended it or
    // none; queues `captureEnded` for any epoch, current or not.
    void ended(int epoch, const std::optional<StreamError>& error, double at);

    // The recorder is about to stop `epoch`; true when it had already ended.
    bool requestStop(int epoch);

    std::map<std::string, double> lastFrameAt() const;
    // The latest frame end over all tracks; nothing before the first frame.
    std::optional<double> lastFrameEnd() const;
    // The queued inputs, oldest first; the queue is emptied.
    std::vector<RecorderInput> takeEvents();
    // Called each time an input is queued, on the thread that queued it,
    // with no lock held; an empty one calls nothing.
    void setListener(std::function<void()> listener);
    void noteDropped();
    // Whether a frame was dropped since the last call.
    bool takeDropped();
    std::map<std::string, TrackInfo> trackInfo() const;

private:
    struct State {
        int epoch = 0;
        bool sawFrame = false;
        std::set<int> stopRequested;
        std::set<int> ended;
        std::vector<RecorderInput> events;
        std::map<std::string, TrackInfo> tracks;
        bool dropped = false;
    };

    void notifyListener();

    mutable LockedValue<State> state_;
    LockedValue<std::function<void()>> listener_{std::function<void()>()};
};

}  // namespace auren
