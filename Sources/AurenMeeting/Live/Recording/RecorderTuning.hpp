#pragma once

#include <chrono>
#include <cstdint>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenMeeting/Live/Recorder/TrackWatchdog.hpp"

namespace auren {

// The recorder's named durations and capacities, each with the one value
// used in production.
struct RecorderTuning {
    BootClock::duration tick = std::chrono::seconds(1);                 // machine tick, status heartbeat, longest wait
    BootClock::duration stoppedPoll = std::chrono::seconds(1);          // answering requests while stopping
    BootClock::duration restartLimit = std::chrono::seconds(10);        // live tracks preparing, a capture starting
    BootClock::duration leaseRetry = std::chrono::seconds(1);           // taking the processing lease
    BootClock::duration exitRetry = std::chrono::seconds(5);            // first wait between exit-status tries
    BootClock::duration exitRetryLimit = std::chrono::seconds(60);      // longest wait between them
    double pumpCapacitySeconds = 60;                                    // audio held in front of the chunk writer
    double liveQueueSeconds = 30;                                       // each live track's input queue
    std::int64_t journalCapacity = 4096;                                // each live track's journal queue
    TrackWatchdog watchdog{3.0, 10.0};                                  // stall after 3 s, restart base 10 s
    BootClock::duration sleepMargin = std::chrono::seconds(2);          // added to the capture stop limit before sleep
    BootClock::duration followSavedAudio = std::chrono::seconds(10);    // between runs following the saved audio
};

}  // namespace auren
