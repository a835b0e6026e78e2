#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TimedOutcome.hpp"
#include "AurenMeeting/Live/Capture/CaptureRequest.hpp"
#include "AurenMeeting/Live/Capture/MeetingCapture.hpp"
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"
#include "AurenMeeting/Live/Recorder/RecorderInput.hpp"

namespace auren {

class Recorder;
struct RecorderShared;

// A recording's capture, one epoch at a time: the first start (live tracks
// prepared, the plan refreshed, the start bounded by the restart limit),
// restarts after a gap with a new plan on the timeline after all audio so
// far, and stops (of one epoch, or for good), each epoch's frames consumed
// on a thread of its own. The current epoch and why the last one ended are
// its own; the capture is the recording's state, on whose executor every
// step runs.
class RecorderCaptureEpochs {
public:
    RecorderCaptureEpochs(Recorder& recorder, RecorderShared& shared);
    RecorderCaptureEpochs(const RecorderCaptureEpochs&) = delete;
    RecorderCaptureEpochs& operator=(const RecorderCaptureEpochs&) = delete;

    // Starts epoch `epoch`: the first, or a restart; the machine's input
    // that says how it went, none when cancelled.
    Task<std::optional<RecorderInput>> startCapture(int epoch);
    Task<std::exception_ptr> stopCurrentCapture(std::optional<BootClock::time_point> deadline);
    Task<void> stopCapture(GapReason reason);
    // Stops the current capture for good: what it kept ready for a next
    // epoch is let go too.
    Task<std::exception_ptr> stopLastCapture();
    // Runs the epoch's EpochFrameConsumer on a thread of its own.
    void startConsumer(std::shared_ptr<MeetingCapture> capture, int epoch);

    // The plan the devices give now, with the lid as given.
    std::optional<EpochPlan> planNow(bool lidOpen);
    bool lidIsOpen() const;
    // Starts `capture` within the restart limit. A start that is too late,
    // or whose wait is cancelled, is abandoned: the capture counts as
    // stopped and is stopped in the background once its start returns.
    Task<TimedOutcome<void>> startWithinLimit(std::shared_ptr<MeetingCapture> capture, CaptureRequest request);
    // "Audio capture did not start within <restart limit> s."
    std::string notStartedMessage() const;
    static Task<void> stopTask(std::shared_ptr<MeetingCapture> capture);

private:
    // The request of a restart with plan `next`: placed on the timeline
    // after all audio received or written, never before now.
    CaptureRequest restartRequest(const EpochPlan& next) const;
    // The machine's input for a start of `epoch` that failed with `message`, dated now.
    RecorderInput startFailedInput(int epoch, std::string message) const;
    // A restarted epoch journaled, consumed and made current.
    Task<std::optional<RecorderInput>> captureRestarted(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                        double timelineOffset, EpochPlan next);
    // A restart whose start threw: none when cancelled (the capture then
    // stopped), else the start failure for the machine.
    Task<std::optional<RecorderInput>> restartFailed(std::shared_ptr<MeetingCapture> capture, int epoch,
                                                     std::exception_ptr error);
    static Task<void> startCaptureTask(std::shared_ptr<MeetingCapture> capture, CaptureRequest request);
    static Task<void> joinTask(LaunchedTask<void> task);
    // Waits for an abandoned start to end, whatever its result, then stops
    // the capture; errors are dropped.
    static Task<void> stopWhenStarted(std::shared_ptr<MeetingCapture> capture, std::optional<LaunchedTask<void>> start);

    Recorder& recorder_;
    RecorderShared& shared_;
    // The current epoch, and why the last one ended.
    int epoch_ = 0;
    std::optional<GapReason> lastGapReason_;
};

}  // namespace auren
