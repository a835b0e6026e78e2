#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenCaptureSystem.hpp"
#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"
#include "AurenAudio/Screen/ScreenDisplayStream.hpp"
#include "AurenAudio/Screen/ScreenFrameReceiver.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Captures the displays a meeting is shown on for one capture epoch: one
// frame receiver (which keeps the keyframes) and one stream per display,
// started and stopped in order. It follows each stream through its phases,
// ends a display the platform stops or the shared storage limit cuts off, and
// turns the loss of its last display into a failure of the whole screen
// capture (written by the receiver into the session's screen context).
// Nothing here makes the recording fail: `start` and `stop` cannot fail.
//
// Everything runs on the main executor. Each hop (the initial listing, each
// start and stop of a stream, each platform callback) is a task of its own
// that holds the capture weakly, never across a suspension, and does nothing
// once it is gone; after every await the state it relies on is checked again.
// Logging: category "screen", the display's number public.
class MeetingScreenCapture : public std::enable_shared_from_this<MeetingScreenCapture> {
public:
    using Encoder = ScreenFrameReceiver::Encoder;

    // `permissionCheck` answers without asking anyone; `encoder` is the JPEG
    // encoder unless given. The receiver writes through `env`, which must
    // outlive the capture.
    static std::shared_ptr<MeetingScreenCapture> make(std::shared_ptr<Executor> main,
                                                      std::function<bool()> permissionCheck,
                                                      std::shared_ptr<ScreenCaptureSystem> system,
                                                      const SystemEnv& env, Encoder encoder = nullptr);
    // The capture over this computer's X11 display (defined beside the X11
    // capture, in X11/LiveMeetingScreenCapture.cpp).
    static std::shared_ptr<MeetingScreenCapture> live(std::shared_ptr<Executor> main, const SystemEnv& env);

    // Starts capturing `target` into the session folder; `origin` is the
    // audio capture's host-time origin (seconds), which places frames on the
    // recording's time line. Returns at once. Only a first call on a capture
    // that was not stopped does anything.
    void start(ScreenCaptureTarget target, const std::filesystem::path& session, double origin);

    // Returns once the receiver is closed and every stream that existed at
    // the call has been stopped. Never fails.
    Task<void> stop();

    // The storage policy stopped this display.
    void capped(std::uint32_t displayID);

    // For tests and status: the displays with a stream, and their phases.
    std::map<std::uint32_t, ScreenDisplayStream::Phase> phases() const;
    const std::shared_ptr<ScreenFrameReceiver>& receiver() const noexcept { return receiver_; }
    bool isStopped() const noexcept { return stopped_; }

    struct Private {};
    MeetingScreenCapture(Private, std::shared_ptr<Executor> main, std::function<bool()> permissionCheck,
                         std::shared_ptr<ScreenCaptureSystem> system, Encoder encoder, const SystemEnv& env);

private:
    using Weak = std::weak_ptr<MeetingScreenCapture>;
    using StreamRef = std::shared_ptr<ScreenDisplayStream>;
    using ReceiverRef = std::shared_ptr<ScreenFrameReceiver>;

    static Task<void> initial(Weak weak, ScreenCaptureTarget target, ReceiverRef receiver);
    static Task<void> begin(Weak weak, ScreenCaptureTarget target, std::vector<ScreenDisplay> known,
                            ReceiverRef receiver);
    static Task<void> startStream(Weak weak, StreamRef stream, ReceiverRef receiver);
    static Task<void> finishStart(Weak weak, StreamRef stream, ReceiverRef receiver);
    static Task<void> stopStream(Weak weak, std::shared_ptr<ScreenStreamControl> control, UUID key);
    static Task<void> stopAfterFailure(Weak weak);
    static Task<void> cappedLater(Weak weak, std::uint32_t displayID);
    static Task<void> streamStoppedLater(Weak weak, std::uint32_t displayID, UUID token);

    bool isCurrent(const StreamRef& stream) const;
    void end(const StreamRef& stream, const ReceiverRef& receiver);
    LaunchedTask<void> requestStop(const StreamRef& stream);
    void streamStopped(std::uint32_t displayID, const UUID& token);
    void failIfNoStreamLeft(const ReceiverRef& receiver);

    const std::shared_ptr<Executor> main_;
    const std::function<bool()> permissionCheck_;
    const std::shared_ptr<ScreenCaptureSystem> system_;
    const Encoder encoder_;
    const SystemEnv& env_;

    ReceiverRef receiver_;
    std::optional<LaunchedTask<void>> initial_;
    std::map<std::uint32_t, StreamRef> streams_;
    std::map<std::string, LaunchedTask<void>> starts_;  // by stream token
    std::map<std::string, LaunchedTask<void>> stops_;   // by a fresh key
    bool stopped_ = false;
};

}  // namespace auren
