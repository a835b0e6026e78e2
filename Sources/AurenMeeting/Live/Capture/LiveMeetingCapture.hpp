#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenAudio/Capture/AudioCapturePlatform.hpp"
#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Capture/MeetingCapture.hpp"

namespace auren {

// The simplest meeting capture: one audio capture of the requested source
// (its frames dropped and counted when they are not read in time, a change
// of the device configuration ending them), and, when the request names a
// screen target and a session folder, the meeting screen capture of the
// same epoch on the audio's host-time origin, so that keyframes and audio
// share one timeline. Screen problems never fail the recording.
class LiveMeetingCapture final : public MeetingCapture {
public:
    // The screen capture of one epoch as this capture drives it: started at
    // once (it cannot fail), stopped by a task that cannot fail.
    struct ScreenCapture {
        std::function<void(ScreenCaptureTarget target, const std::filesystem::path& session, double origin)> start;
        std::function<Task<void>()> stop;
    };
    // Makes the screen capture, on the main executor it runs on.
    using MakeScreenCapture = std::function<ScreenCapture(std::shared_ptr<Executor> main)>;

    // Over the sound server and this computer's display, the screen's files
    // written through `env`.
    LiveMeetingCapture(int bufferCapacity, const SystemEnv& env);
    LiveMeetingCapture(int bufferCapacity, AudioCapturePlatform platform, MakeScreenCapture makeScreen);

    // The meeting screen capture over this computer's display, writing
    // through `env` (which must outlive what it makes).
    static MakeScreenCapture liveScreen(const SystemEnv& env);

    const std::shared_ptr<CapturedAudioStream>& frames() const override { return capture_->frames(); }
    double hostTimeOrigin() const override { return capture_->hostTimeOrigin(); }
    // The buffers the audio capture dropped; safe from any thread.
    std::int64_t droppedBuffers() const override { return capture_->droppedBuffers(); }

    // Starts the audio capture with the request's source, application,
    // timeline offset, microphone and offset host time, passing its errors
    // on unchanged; then the screen capture when the request asks for it.
    Task<void> start(CaptureRequest request) override;

    // Stops the audio capture, then, whether or not that failed, awaits the
    // screen capture's stop; throws the audio stop's error afterwards.
    Task<void> stop() override;

    // Whether a start made a screen capture.
    bool hasScreenCapture() const noexcept { return screen_.has_value(); }

private:
    const std::shared_ptr<AudioCapture> capture_;
    const MakeScreenCapture makeScreen_;
    std::optional<ScreenCapture> screen_;
};

}  // namespace auren
