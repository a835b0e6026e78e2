#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

class Recorder;
struct RecorderShared;

// The recorder's run loop: until the machine decides to stop, each pass
// hands it what happened since the last one, by source (power events, the
// capture side's inputs, the environment, control requests, the stop source,
// the stop-request file and the duration, the tick with the lid and the
// free bytes), then waits on the loop's timer until one of them wakes it or
// the next deadline comes. It keeps what it has handled already (the stop
// source, the stop-request file, the duration, the lid as last seen); the
// recording's state is its recorder's, on whose executor it runs.
class RecorderRunLoop {
public:
    RecorderRunLoop(Recorder& recorder, RecorderShared& shared);
    RecorderRunLoop(const RecorderRunLoop&) = delete;
    RecorderRunLoop& operator=(const RecorderRunLoop&) = delete;

    Task<void> run();

    // Whether a microphone the machine misses is still missing from the
    // devices, and whether closing the lid would drop the microphone.
    bool microphoneStillMissing();
    bool closingLidDropsMicrophone();

private:
    // The inputs of one pass, by source.
    Task<void> feedPowerEvents();
    Task<void> feedEnvironmentEvents();
    Task<void> feedStopTriggers(std::filesystem::path stopRequest);
    Task<void> feedTick();
    // Has the loop's wake-up signalled by the capture side, the stop
    // source, power events and the control folder until the returned
    // handle is let go.
    std::shared_ptr<void> listenForWakes();
    // The next deadline: the next tick, or the end of the recording's
    // duration when that comes first.
    BootClock::time_point nextDeadline(BootClock::time_point nextTick) const;
    // The clock the loop waits on between its passes: the loop timer of the
    // dependencies, else their timer.
    const std::shared_ptr<TaskTimer>& loopTimer() const;
    // The lid as it is now, once a change that moves the microphone has been
    // handed to the machine.
    Task<bool> settleLid();
    // Starts a run of the dependencies' followSavedAudio at `now` when one
    // is due and none is going.
    void followSavedAudio(BootClock::time_point now);

    Recorder& recorder_;
    RecorderShared& shared_;
    bool lidOpen_ = true;
    bool stopSourceHandled_ = false;
    bool legacyStopHandled_ = false;
    bool durationHandled_ = false;
    std::optional<BootClock::time_point> nextFollow_;
};

}  // namespace auren
