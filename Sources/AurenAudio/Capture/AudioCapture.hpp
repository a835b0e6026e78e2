#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAudio/Capture/AudioCapturePlatform.hpp"
#include "AurenAudio/Capture/CaptureOverflow.hpp"
#include "AurenAudio/Capture/CaptureReceiver.hpp"
#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Session/AudioSource.hpp"

namespace auren {

class MicrophoneClock;

// Turns live sound into one stream of captured frames stamped on the
// capture's timeline: the microphone through the microphone engine, the
// system's or one application's audio (alone or with the microphone) through
// the system audio stream. It owns the bounded frame queue with its overflow
// policy, the host-clock origin of the timeline, the choice and pinning of
// the microphone, and whether a device configuration change is absorbed by a
// restart in place or ends the capture.
//
// A capture runs at most once. start() and stop() may be called from any
// thread and are serialised; stop() during a start makes the start throw
// CancellationError at its next step. Configuration changes are handled on
// the capture's own serial queue.
class AudioCapture {
public:
    AudioCapture(int bufferCapacity, CaptureOverflow overflow, bool reportsConfigurationChanges,
                 AudioCapturePlatform platform = AudioCapturePlatform::live());
    // Stops what still runs, without reporting a failure.
    ~AudioCapture();

    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // The frames. They end normally after stop(), with an error when capture
    // fails or is interrupted (AurenError or CaptureInterruption); frames
    // queued before the end are delivered first.
    const std::shared_ptr<CapturedAudioStream>& frames() const noexcept { return frames_; }

    // The host-clock time in seconds that is second 0 of the timeline: the
    // clock at construction, then the origin computed when capture starts.
    double hostTimeOrigin() const noexcept { return hostTimeOrigin_.load(); }

    std::int64_t droppedBuffers() const { return receiver_->droppedBuffers(); }
    std::int64_t droppedBuffers(std::string_view track) const { return receiver_->droppedBuffers(track); }

    // "authorized", "denied" or "unknown"; never asks the user.
    static std::string microphonePermission();

    // Starts capturing. The frame at host time H starts at max(0, H - origin),
    // origin = timelineOrigin(timelineOffset, timelineOffsetHostTime, now).
    // Throws AurenError ("Capture is already running.", a bad offset or host
    // time, permission and device failures) or CancellationError.
    void start(AudioSource source, const std::optional<std::string>& applicationBundleID, double timelineOffset,
               MicrophoneSelection microphone, std::optional<double> timelineOffsetHostTime,
               std::stop_token cancellation = {});
    void start(AudioSource source, const std::optional<std::string>& applicationBundleID,
               std::stop_token cancellation = {}) {
        start(source, applicationBundleID, 0, MicrophoneSelection::systemDefault, std::nullopt,
              std::move(cancellation));
    }

    // Stops the engine and the stream and ends the frames normally; harmless
    // twice. Throws the stream's failure to stop, after ending the frames.
    void stop();

    static double hostSeconds();
    // The smaller of `now` and `offsetHostTime` (now when absent), minus `timelineOffset`.
    static double timelineOrigin(double timelineOffset, std::optional<double> offsetHostTime, double now);

    // Restarts in place allowed within this many seconds.
    static constexpr int maximumRestarts = 3;
    static constexpr double restartWindowSeconds = 10;

private:
    struct Observer;

    void checkNotCancelled(const std::stop_token& cancellation) const;
    void applyOrigin(double timelineOffset, std::optional<double> offsetHostTime);
    void startMicrophone(MicrophoneSelection microphone, const std::optional<InputDevice>& builtIn,
                         double timelineOffset, std::optional<double> offsetHostTime) AUREN_REQUIRES(mutex_);
    void startSystem(const std::optional<std::string>& applicationID, bool captureMicrophone,
                     const std::optional<InputDevice>& pinned, double timelineOffset,
                     std::optional<double> offsetHostTime, const std::stop_token& cancellation) AUREN_REQUIRES(mutex_);
    void handleConfigurationChange(std::uint64_t generation);
    bool restartInPlace(const std::optional<InputDevice>& recorded, bool followsDefault, double sampleRate,
                        int channels, const std::function<void()>& beforeStart) AUREN_REQUIRES(mutex_);
    void removeConfigurationWatchers() AUREN_REQUIRES(mutex_);
    void tearDown() AUREN_REQUIRES(mutex_);

    const AudioCapturePlatform platform_;
    const bool reportsConfigurationChanges_;
    const std::shared_ptr<CapturedAudioStream> frames_;
    std::atomic<double> hostTimeOrigin_;
    const std::shared_ptr<CaptureReceiver> receiver_;
    std::atomic<bool> stopRequested_{false};

    // Everything below is guarded by mutex_.
    Mutex mutex_;
    std::unique_ptr<MicrophoneEngine> engine_ AUREN_GUARDED_BY(mutex_);
    std::unique_ptr<SystemAudioStream> stream_ AUREN_GUARDED_BY(mutex_);
    bool started_ AUREN_GUARDED_BY(mutex_) = false;
    std::unique_ptr<Observer> configurationObserver_ AUREN_GUARDED_BY(mutex_);
    std::uint64_t observerGeneration_ AUREN_GUARDED_BY(mutex_) = 0;
    std::function<void()> defaultInputListener_;   // stops the watching
    std::function<void()> defaultOutputListener_;  // stops the watching
    std::vector<double> inPlaceRestarts_ AUREN_GUARDED_BY(mutex_);

    // Destroyed first, so that no configuration job outlives the rest.
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace auren
