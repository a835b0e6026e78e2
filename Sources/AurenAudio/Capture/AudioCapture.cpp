/*
 * Checks a start request, takes the microphone or the system path and feeds the resulting buffers
 * to one shared receiver. The buffer callbacks hold that receiver and not the capture, so they run
 * without mutex_. start() holds mutex_ until it returns, which is why stop() first signals through
 * an atomic flag. That flag is not cleared again, so a start() after a stop() throws
 * CancellationError. On the microphone path a configuration change passes through the serial queue
 * and either restarts the engine or ends the frames.
 */
#include "AurenAudio/Capture/AudioCapture.hpp"

#include <algorithm>
#include <cmath>

#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudio/Capture/HostClock.hpp"
#include "AurenAudio/Capture/MicrophoneClock.hpp"
#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Session/TrackName.hpp"

namespace auren {

// What the configuration observer carries from the start that made it.
struct AudioCapture::Observer {
    // Tells a queued job whether the observer it was made for is still the current one.
    std::uint64_t generation;
    std::optional<InputDevice> recorded;
    // Empty when the capture follows the default input, even if that is the built-in microphone.
    std::optional<InputDevice> pinned;
    double sampleRate;
    int channels;
    // Shared with the tap, so a reset during a restart affects the buffers that follow.
    std::shared_ptr<MicrophoneClock> clock;
};

// The receiver takes its first origin from hostTimeOrigin_, so that member must stay declared
// before receiver_.
AudioCapture::AudioCapture(int bufferCapacity, CaptureOverflow overflow, bool reportsConfigurationChanges,
                           AudioCapturePlatform platform)
    : platform_(std::move(platform)), reportsConfigurationChanges_(reportsConfigurationChanges),
      frames_(std::make_shared<CapturedAudioStream>(bufferCapacity)), hostTimeOrigin_(platform_.hostSeconds()),
      receiver_(std::make_shared<CaptureReceiver>(hostTimeOrigin_.load(), frames_, overflow)),
      queue_(std::make_unique<SerialQueue>("ca.tavaro.auren.capture")) {}

// tearDown() clears the observer and releases mutex_ before the queue goes, so a job still queued
// can take the lock and return at its generation check.
AudioCapture::~AudioCapture() {
    tearDown();
    queue_.reset();
}

std::string AudioCapture::microphonePermission() { return MicrophonePermission::status(); }

double AudioCapture::hostSeconds() { return hostClockSeconds(); }

// With an offset of 5, a host time of 100 and now at 102, the origin is 95 and a frame at 102
// starts at second 7. A host time of 103 lies ahead of now, so 102 is used and the origin is 97.
double AudioCapture::timelineOrigin(double timelineOffset, std::optional<double> offsetHostTime, double now) {
    return std::min(now, offsetHostTime.value_or(now)) - timelineOffset;
}

void AudioCapture::checkNotCancelled(const std::stop_token& cancellation) const {
    if (cancellation.stop_requested() || stopRequested_.load()) throw CancellationError();
}

// Stores the origin twice: in the atomic that hostTimeOrigin() reads, and in the receiver, where
// the buffer callbacks read it.
void AudioCapture::applyOrigin(double timelineOffset, std::optional<double> offsetHostTime) {
    const double origin = timelineOrigin(timelineOffset, offsetHostTime, platform_.hostSeconds());
    hostTimeOrigin_.store(origin);
    receiver_->setOrigin(origin);
}

void AudioCapture::start(AudioSource source, const std::optional<std::string>& applicationBundleID,
                         double timelineOffset, MicrophoneSelection microphone,
                         std::optional<double> timelineOffsetHostTime, std::stop_token cancellation) {
    MutexLock lock(mutex_);
    checkNotCancelled(cancellation);
    if (started_) throw AurenError::invalidInput("Capture is already running.");
    if (!std::isfinite(timelineOffset) || timelineOffset < 0) {
        throw AurenError::invalidInput("The capture timeline offset must be a finite, non-negative number.");
    }
    if (timelineOffsetHostTime && !std::isfinite(*timelineOffsetHostTime)) {
        throw AurenError::invalidInput("The capture timeline offset's host time must be a finite number.");
    }
    // System audio alone returns before the permission request, so it does not ask for the
    // microphone.
    if (source == AudioSource::system) {
        startSystem(applicationBundleID, false, std::nullopt, timelineOffset, timelineOffsetHostTime, cancellation);
        return;
    }
    const bool allowed = platform_.requestMicrophoneAccess();
    // Checked before the answer is looked at, so a stop() during the request is reported as a
    // cancellation and not as a denial.
    checkNotCancelled(cancellation);
    if (!allowed) throw AurenError::permissionDenied(std::string(MicrophonePermission::deniedMessage));

    std::optional<InputDevice> builtIn;
    if (microphone == MicrophoneSelection::builtIn) {
        builtIn = platform_.devices().builtIn;
        if (!builtIn) throw AurenError::unavailable(std::string(BuiltInMicrophone::unavailableMessage));
    }
    if (source == AudioSource::microphoneAndSystem) {
        startSystem(applicationBundleID, true, builtIn, timelineOffset, timelineOffsetHostTime, cancellation);
        return;
    }
    startMicrophone(microphone, builtIn, timelineOffset, timelineOffsetHostTime);
}

void AudioCapture::startMicrophone(MicrophoneSelection microphone, const std::optional<InputDevice>& builtIn,
                                   double timelineOffset, std::optional<double> offsetHostTime) {
    auto engine = platform_.makeEngine();
    const InputDevices devices = platform_.devices();
    std::optional<InputDevice> recorded;
    std::optional<InputDevice> pinned;
    if (microphone == MicrophoneSelection::systemDefault) {
        recorded = devices.systemDefault;
    } else if (devices.systemDefault && devices.systemDefault->id == builtIn->id) {
        // The built-in microphone is already the default, so nothing is pinned. The capture then
        // counts as following the default: if another input becomes the default, restartInPlace()
        // refuses and the capture ends.
        recorded = builtIn;
    } else {
        engine->pin(*builtIn);
        recorded = builtIn;
        pinned = builtIn;
    }

    // Read after the pinning, so that it describes the device to be recorded. The upper bound on
    // the rate also keeps the cast to 32 bits below in range.
    const MicrophoneFormat format = engine->inputFormat();
    if (!std::isfinite(format.sampleRate) || format.sampleRate <= 0 || format.sampleRate >= 4294967295.0 ||
        format.channels <= 0) {
        throw AurenError::unavailable("No usable microphone input is available.");
    }
    auto clock = std::make_shared<MicrophoneClock>(format.sampleRate);
    // A tenth of a second, rounded up: 11025 Hz gives 1102.5 and so 1103 frames.
    const auto bufferFrames = static_cast<std::uint32_t>(std::max(std::ceil(format.sampleRate * 0.1), 1.0));
    engine->installTap(format, bufferFrames, [clock, receiver = receiver_, format](MicrophoneTapBuffer buffer) {
        if (!buffer.time.hostSeconds || !buffer.time.sampleTime) {
            receiver->end(AurenError::incomplete("Microphone buffer has no host or sample timestamp."));
            return;
        }
        const double start = clock->place(*buffer.time.hostSeconds, *buffer.time.sampleTime);
        try {
            // A buffer that began before the origin is stamped 0, since a start on the timeline
            // must not be negative.
            receiver->emit(TrackName::microphone,
                           PCMFrame(std::move(buffer.samples), format.sampleRate, format.channels,
                                    std::max(0.0, start - receiver->origin())));
        } catch (const AurenError& error) {
            receiver->end(error);
        }
    });
    // Without an offset host time the origin is taken from now. Computing it after the permission
    // request and the device set-up keeps that wait out of the timeline.
    applyOrigin(timelineOffset, offsetHostTime);

    if (reportsConfigurationChanges_) {
        const std::uint64_t generation = ++observerGeneration_;
        configurationObserver_ = std::make_unique<Observer>(
            Observer{generation, recorded, pinned, format.sampleRate, format.channels, clock});
        // The callback only queues the work, because the handler needs mutex_, which start() still
        // holds if a change arrives while the engine starts.
        engine->observeConfigurationChanges([this, generation] {
            queue_->async([this, generation] { handleConfigurationChange(generation); });
        });
    }

    engine_ = std::move(engine);
    try {
        engine_->start();
    } catch (...) {
        // Must run while engine_ is still set, since the observer is unhooked through it. Moving
        // the engine out afterwards leaves engine_ empty and started_ false.
        removeConfigurationWatchers();
        const auto failed = std::move(engine_);
        failed->removeTap();
        throw;
    }
    started_ = true;
}

void AudioCapture::handleConfigurationChange(std::uint64_t generation) {
    MutexLock lock(mutex_);
    // The job may have waited for mutex_ while stop() or a failed start removed its observer. It
    // then has nothing left to restart or to end.
    if (!configurationObserver_ || configurationObserver_->generation != generation) return;
    const Observer& observer = *configurationObserver_;
    const auto clock = observer.clock;
    const double sampleRate = observer.sampleRate;
    const bool restarted = restartInPlace(observer.recorded, !observer.pinned.has_value(), observer.sampleRate,
                                          observer.channels, [clock, sampleRate] { clock->reset(sampleRate); });
    if (!restarted) receiver_->end(CaptureInterruption::configurationChanged());
}

// Returns false when the capture cannot go on unchanged: no engine or known device, the device
// gone, another format, too many recent restarts, or a failed engine start.
bool AudioCapture::restartInPlace(const std::optional<InputDevice>& recorded, bool followsDefault, double sampleRate,
                                  int channels, const std::function<void()>& beforeStart) {
    if (!engine_ || !recorded) return false;
    const InputDevices devices = platform_.devices();
    const auto has = [&](const std::optional<InputDevice>& device) { return device && device->id == recorded->id; };
    const bool present = followsDefault ? has(devices.systemDefault) : (has(devices.builtIn) || has(devices.systemDefault));
    if (!present) return false;
    // The tap stamps its buffers with the rate and channel count it was installed with, so a new
    // format cannot be absorbed.
    if (engine_->inputFormat() != MicrophoneFormat{sampleRate, channels}) return false;

    const double now = platform_.hostSeconds();
    // After restarts at 100, 104 and 108 seconds, a change at 109 finds three in the window and is
    // refused. At 110 the first has aged out and a restart is allowed.
    std::erase_if(inPlaceRestarts_, [now](double time) { return now - time >= restartWindowSeconds; });
    if (inPlaceRestarts_.size() >= static_cast<std::size_t>(maximumRestarts)) return false;

    // Runs after the checks and before the engine starts, so the first buffer of the new run meets
    // a clock already reset.
    beforeStart();
    try {
        engine_->start();
    } catch (...) {
        // The caller ends the capture for the changed configuration instead.
        return false;
    }
    inPlaceRestarts_.push_back(now);
    return true;
}

void AudioCapture::removeConfigurationWatchers() {
    if (configurationObserver_) {
        if (engine_) engine_->observeConfigurationChanges(nullptr);
        configurationObserver_.reset();
    }
    for (auto* listener : {&defaultInputListener_, &defaultOutputListener_}) {
        // The member is emptied before the call, so a second pass does not stop the same listener
        // again.
        if (*listener) std::exchange(*listener, nullptr)();
    }
}

void AudioCapture::stop() {
    // Set before waiting for mutex_: a start() in progress holds the lock and can learn of the
    // stop only through this flag.
    stopRequested_.store(true);
    MutexLock lock(mutex_);
    removeConfigurationWatchers();
    if (engine_) {
        engine_->removeTap();
        engine_->stop();
        engine_.reset();
    }
    std::exception_ptr failure;
    if (stream_) {
        try {
            stream_->stop();
            stream_.reset();
        } catch (...) {
            // Kept until the frames have ended, so their reader is not left waiting. The stream
            // stays in stream_, and another stop() tries it again.
            failure = std::current_exception();
        }
    }
    started_ = false;
    receiver_->finish();
    if (failure) std::rethrow_exception(failure);
}

void AudioCapture::tearDown() {
    try {
        stop();
    } catch (...) {
        // Released without a caller to tell.
    }
}

}  // namespace auren
