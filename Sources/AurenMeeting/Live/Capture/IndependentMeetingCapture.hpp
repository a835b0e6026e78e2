#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Capture/IndependentCaptureRelay.hpp"
#include "AurenMeeting/Live/Capture/MeetingCapture.hpp"

namespace auren {

class PulseSourceStandby;

// The recorder's capture of one epoch: the microphone and the system audio
// (the whole system's or one application's) recorded by two captures that do
// not depend on each other, their frames merged into one stream in which each
// keeps its track. When the system audio fails or hangs, the microphone goes
// on: the system capture is stopped and started again after a growing delay,
// and the missing stretch is marked on the next system frame that gets
// through. When the user withdraws the sharing of system audio, the merged
// stream ends with that interruption. A failing microphone (or, recording the
// system audio alone, a failing system capture) ends the merged stream.
//
// start(), stop() and the system side run on the main executor. Each
// capture's frames pass into the merged stream on the capture's own thread;
// the two loops that wait for their ends run on threads of their own.
class IndependentMeetingCapture final : public MeetingCapture,
                                        public std::enable_shared_from_this<IndependentMeetingCapture> {
public:
    struct Dependencies {
        // Makes the microphone capture and every system capture; called on
        // the main executor.
        std::function<std::shared_ptr<MeetingCapture>()> makeCapture;
        // The clock of the start and stop limits.
        std::shared_ptr<TaskTimer> timer;
        // The back-off sleep: true when it slept to its end, false when the
        // awaiting task was cancelled first.
        std::function<Task<bool>(BootClock::duration)> sleep;

        // Live meeting captures of this capacity, the limits and back-off on
        // `timer` (a worker pool's), their screen files written through
        // `env`; `standby`, when given, holds the sources of each stopped
        // capture until the next one starts on them.
        static Dependencies live(int bufferCapacity, std::shared_ptr<TaskTimer> timer, const SystemEnv& env,
                                 std::shared_ptr<PulseSourceStandby> standby = nullptr);
    };

    static constexpr BootClock::duration retryDelay = std::chrono::milliseconds(500);
    static constexpr BootClock::duration startLimit = std::chrono::seconds(10);
    static constexpr BootClock::duration stopLimit = std::chrono::seconds(5);
    static constexpr int maximumAttempt = 6;

    // A merged stream of at most `bufferCapacity` frames over live captures,
    // timed on `timer`, writing screen files through `env`.
    static std::shared_ptr<IndependentMeetingCapture> make(int bufferCapacity, std::shared_ptr<TaskTimer> timer,
                                                           const SystemEnv& env);
    static std::shared_ptr<IndependentMeetingCapture> make(int bufferCapacity, Dependencies dependencies);

    // The wait before system attempt `k`: retryDelay × 2^min(max(k, 0), 6),
    // at most 30 s (0.5, 1, 2, 4, 8, 16, 30 s).
    static BootClock::duration backOffDelay(int k);

    // The merged frames: at most the capacity is buffered, and when it is
    // full the newest frame is refused, counted and marked on the next frame
    // of its track.
    const std::shared_ptr<CapturedAudioStream>& frames() const override { return relay_->frames(); }
    // 0 until the first capture has started, then its origin.
    double hostTimeOrigin() const override { return hostTimeOrigin_; }
    // Refused merged frames plus what every capture of this epoch dropped.
    std::int64_t droppedBuffers() const override;
    // {"system"} while the system audio is missing.
    std::set<std::string> unavailableTracks() const override { return relay_->unavailableTracks(); }
    // {"system"} when the system audio is missing, or was recorded and never
    // delivered a frame.
    std::set<std::string> unavailableTailTracks() const override { return relay_->unavailableTailTracks(); }

    // Returns once the first capture runs (the microphone, or the system
    // audio recorded alone); the system side of "mic+system" starts in the
    // background and never makes this fail. Throws "Capture is already
    // running or stopped." when called twice or after stop(), the first
    // capture's start error, or CancellationError when stopped meanwhile.
    Task<void> start(CaptureRequest request) override;

    // Stops both captures, waiting at most 5 s for each, and finishes the
    // frames; throws the first stop error, or "Audio capture stop timed
    // out.", only after that. A second call returns at once.
    Task<void> stop() override;

    // The number of the current system start attempt.
    int systemRetryAttempt() const noexcept { return systemRetryAttempt_; }

    struct Private {};
    IndependentMeetingCapture(Private, int bufferCapacity, Dependencies dependencies);

private:
    using Self = IndependentMeetingCapture;
    using Relay = IndependentCaptureRelay;
    using CaptureRef = std::shared_ptr<MeetingCapture>;

    static Task<void> relayFirst(std::weak_ptr<Self> weak, std::shared_ptr<Relay> relay,
                                 std::shared_ptr<CapturedAudioStream> frames);
    static Task<void> retrySystem(std::shared_ptr<Self> self, CaptureRequest request, int attempt);
    static Task<void> followLateStart(std::shared_ptr<Self> self, LaunchedTask<void> start, CaptureRef capture,
                                      CaptureRequest request, int attempt);
    static Task<bool> settleSystemStop(std::shared_ptr<Self> self, CaptureRef capture);
    static Task<std::optional<CaptureInterruption>> consumeSystem(std::shared_ptr<CapturedAudioStream> frames,
                                                                  std::shared_ptr<Relay> relay);

    LaunchedTask<void> beginSystemStop(const CaptureRef& capture);
    void retire(const CaptureRef& capture);

    const std::shared_ptr<Relay> relay_;
    const Dependencies dependencies_;
    std::weak_ptr<Executor> main_;

    CaptureRef microphone_;
    CaptureRef system_;
    std::optional<LaunchedTask<void>> microphoneTask_;
    std::optional<LaunchedTask<void>> systemTask_;
    std::optional<LaunchedTask<void>> systemStopTask_;
    bool stopped_ = false;
    bool started_ = false;
    bool systemReading_ = false;
    std::int64_t retiredDrops_ = 0;
    double hostTimeOrigin_ = 0;
    int systemRetryAttempt_ = 0;
};

}  // namespace auren
