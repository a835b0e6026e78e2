// The system audio path of AudioCapture: the whole system's or one
// application's audio, alone or with the microphone, through one system
// audio stream.

#include <algorithm>
#include <cmath>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudio/Recording/RecordingFormatConverter.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

// Reads what can be captured, builds the configuration and the callbacks, makes the stream, sets
// the origin and only then starts. The caller holds mutex_ and has already settled the microphone
// permission.
void AudioCapture::startSystem(const std::optional<std::string>& applicationID, bool captureMicrophone,
                               const std::optional<InputDevice>& pinned, double timelineOffset,
                               std::optional<double> offsetHostTime, const std::stop_token& cancellation) {
    const SystemAudioContent content = platform_.systemAudioContent();
    // Reading the content may take time, so a stop() made meanwhile is noticed before anything is
    // built.
    checkNotCancelled(cancellation);
    if (!content.hasOutput) {
        throw AurenError::unavailable("System audio capture requires a sound output in the logged-in session.");
    }
    SystemStreamConfiguration configuration;
    if (applicationID) {
        const bool running = std::any_of(content.applications.begin(), content.applications.end(),
                                         [&](const SystemAudioApplication& application) {
                                             return application.matches(*applicationID);
                                         });
        if (!running) throw AurenError::unavailable("No running application matches " + *applicationID + ".");
        configuration.application = applicationID;
    }
    configuration.captureMicrophone = captureMicrophone;
    // Without a pinned device the UID stays unset, and the default input is watched further down
    // instead.
    if (captureMicrophone && pinned) configuration.microphoneUID = pinned->uid;

    SystemStreamOutput output;
    output.buffer = [receiver = receiver_](const std::string& track, std::vector<float> samples, int channels,
                                           double hostSeconds) {
        // Must come before the subtraction: std::max(0.0, NaN) yields 0.0, so a NaN time would
        // pass as the start of the timeline.
        if (!std::isfinite(hostSeconds)) {
            receiver->end(AurenError::incomplete("Capture returned an invalid audio timestamp."));
            return;
        }
        try {
            // Each buffer is mixed down to mono before it is queued. The conversion sits inside
            // the try, so an AurenError from it ends the frames with that error.
            receiver->emit(track, RecordingFormatConverter::mono(
                                      PCMFrame(std::move(samples), SystemStreamConfiguration::sampleRate, channels,
                                               std::max(0.0, hostSeconds - receiver->origin()))));
        } catch (const AurenError& error) {
            receiver->end(error);
        }
    };
    output.stopped = [receiver = receiver_](std::exception_ptr error) { receiver->end(std::move(error)); };
    auto stream = platform_.makeSystemStream(configuration, std::move(output));

    applyOrigin(timelineOffset, offsetHostTime);
    // Unlike the microphone path, a change of device here ends the capture at once, with no
    // restart in place. The handler needs only the receiver, so it takes no lock.
    const auto endCapture = [receiver = receiver_] { receiver->end(CaptureInterruption::configurationChanged()); };
    // A pinned microphone does not depend on the default input, so only an unpinned one is
    // watched.
    if (reportsConfigurationChanges_ && captureMicrophone && !pinned) {
        defaultInputListener_ = platform_.watchDefaultDevice(SystemAudioListener::Selector::defaultInput,
                                                             "ca.tavaro.auren.default-input", endCapture);
    }
    // The system's audio is taken from the default output: when another
    // output becomes the default, what plays there would go unrecorded.
    if (reportsConfigurationChanges_ && !applicationID) {
        defaultOutputListener_ = platform_.watchDefaultDevice(SystemAudioListener::Selector::defaultOutput,
                                                              "ca.tavaro.auren.default-output", endCapture);
    }
    stream_ = std::move(stream);
    try {
        stream_->start();
        // A stop() that arrived while the stream was starting is still waiting for mutex_. This
        // check makes the start throw CancellationError, and the waiting stop() then stops the
        // stream held in stream_.
        checkNotCancelled(cancellation);
    } catch (...) {
        removeConfigurationWatchers();
        throw;
    }
    started_ = true;
}

}  // namespace auren
