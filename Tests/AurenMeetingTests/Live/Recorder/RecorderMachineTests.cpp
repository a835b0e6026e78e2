/*
 * Drives a RecorderMachine by hand: the tests bring one into a given phase, pass inputs to handle,
 * and compare the returned list of effects, order included, and then the state left behind.
 * Nothing here waits or records, because time is a plain number of seconds carried by the inputs.
 * Capture inputs also carry an epoch number, which must match the machine's current one to count.
 * A new capture raises that number by one, so expected effects such as startCapture(1) follow from
 * how many captures came before. The stall sentence and the reordering of acknowledgements are
 * checked directly, without a machine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"
#include "RecorderTestSupport.hpp"

namespace auren {
namespace RecorderMachineTests {

using namespace testsupport;

// Stopping is final. Whichever of the four inputs ended the recording, later inputs produce no
// effects, with one exception: a control request still gets an answer, so that its sender is not
// left without one.
TEST(RecorderMachine, OnceStoppingAnswersRequestsWithoutKeepingThemAndIgnoresEverythingElse) {
    const std::vector<std::pair<const char*, RecorderInput>> stops = {
        {"signal", RecorderInput::Signal{5}},
        {"duration", RecorderInput::DurationElapsed{5}},
        {"stop request", control("STOP", ControlCommand::stop, 5)},
        {"sharing stopped", RecorderInput::CaptureEnded{0, CaptureEnd::userStoppedSharing(), 5}},
    };
    // Times 6 and 7 lie after the stop at 5, so these arrive the way late input would. They cover
    // the disk, capture, sleep, environment and signal paths.
    const std::vector<RecorderInput> ignored = {
        tick(6, 1),  // a disk that would stop again
        RecorderInput::CaptureEnded{0, CaptureEnd::failed("x"), 6},
        RecorderInput::CaptureStarted{0, {"mic"}, 6, false},
        RecorderInput::WillSleep{6},
        RecorderInput::DidWake{6, true},
        RecorderInput::RetryNow{"audioDevicesChanged", 6},
        RecorderInput::Signal{6},
    };
    for (const auto& [name, input] : stops) {
        SCOPED_TRACE(name);
        RecorderMachine machine = recordingMachine();
        // The effects of the stop are left unchecked here; the next test compares them for three
        // of these inputs.
        machine.handle(input);
        ASSERT_EQ(machine.phase(), RecorderPhase::stopping);
        // The copy is taken after the stop and before any late input, so the comparison at the end
        // shows that neither the ignored inputs nor the answered requests left a trace in the
        // state.
        const RecorderMachine stopped = machine;

        for (const auto& later : ignored) EXPECT_EQ(machine.handle(later), Effects{});
        // The same id twice: both times "already stopping", never "already handled".
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(machine.handle(control("LATE", ControlCommand::pause, 7)),
                      Effects{ack("LATE", ControlCommand::pause, ControlResult::ignored,
                                  "The recorder is already stopping.")});
        }
        EXPECT_EQ(machine, stopped);  // nothing changed, the late id included
    }
}

// A signal or an elapsed duration has no sender to answer, so finish is the only effect. A stop
// request is acknowledged first and finishes second; the order matters because the effects are
// compared as a list.
TEST(RecorderMachine, StopsWithTheReasonOfWhatEndedIt) {
    const std::vector<std::tuple<RecorderInput, StopReason, Effects>> cases = {
        {RecorderInput::Signal{5}, StopReason::signal, {finish(StopReason::signal)}},
        {RecorderInput::DurationElapsed{5}, StopReason::duration, {finish(StopReason::duration)}},
        {control("S", ControlCommand::stop, 5), StopReason::requested,
         {ack("S", ControlCommand::stop, ControlResult::applied), finish(StopReason::requested)}},
    };
    for (const auto& [input, reason, effects] : cases) {
        RecorderMachine machine = recordingMachine();
        EXPECT_EQ(machine.handle(input), effects);
        EXPECT_EQ(machine.stopReason(), reason);
    }
}

// Request ids are remembered across commands. Here "A" was used up by a marker, so a stop that
// reuses it does not stop anything: the phase stays recording and the marker count stays 1. The
// answer names the command of the repeated request, stop, and not the marker that was handled
// first.
TEST(RecorderMachine, ARepeatedRequestIdIsIgnoredWithItsOwnCommandEvenForAStop) {
    RecorderMachine machine = recordingMachine();
    machine.handle(control("A", ControlCommand::marker, 1));
    EXPECT_EQ(machine.handle(control("A", ControlCommand::stop, 2)),
              Effects{ack("A", ControlCommand::stop, ControlResult::ignored, "This request was already handled.")});
    EXPECT_EQ(machine.phase(), RecorderPhase::recording);
    EXPECT_EQ(machine.markers(), 1);
}

// Covers the requests that a phase turns down. "rejected" is the answer while the machine is
// starting or asleep and cannot act; "ignored" is the answer where the wanted state already holds,
// such as a pause while paused.
TEST(RecorderMachine, AnswersPauseResumeAndMarkerByPhase) {
    const std::string starting = "The recording is still starting.";
    const std::string asleep = "The computer is asleep.";
    // Holds a factory instead of a machine, so that each row runs on its own new machine. That is
    // why all rows can use the request id "R" without being answered as a repeat.
    struct Case {
        const char* phase;
        std::function<RecorderMachine()> make;
        ControlCommand command;
        ControlResult result;
        std::optional<std::string> message;
    };
    // A machine that has had no input yet is in the starting phase.
    const auto fresh = [] { return RecorderMachine({"mic"}, TrackWatchdog{}); };
    const std::vector<Case> cases = {
        {"starting", fresh, ControlCommand::pause, ControlResult::rejected, starting},
        {"starting", fresh, ControlCommand::resume, ControlResult::rejected, starting},
        {"starting", fresh, ControlCommand::marker, ControlResult::rejected, starting},
        {"paused", [] { return pausedMachine(); }, ControlCommand::pause, ControlResult::ignored, "Already paused."},
        {"sleeping", [] { return sleepingMachine(); }, ControlCommand::pause, ControlResult::rejected, asleep},
        {"sleeping", [] { return sleepingMachine(); }, ControlCommand::resume, ControlResult::rejected, asleep},
        {"recording", [] { return recordingMachine(); }, ControlCommand::resume, ControlResult::ignored,
         "Already recording."},
        {"waiting", [] { return waitingMachine(); }, ControlCommand::resume, ControlResult::ignored,
         "Already restarting audio."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + " " + std::string(rawValue(c.command)));
        RecorderMachine machine = c.make();
        // Read before the request, because a refused request must leave the phase as it was as
        // well as give the right answer.
        const RecorderPhase before = machine.phase();
        EXPECT_EQ(machine.handle(control("R", c.command, 200)), Effects{ack("R", c.command, c.result, c.message)});
        EXPECT_EQ(machine.phase(), before);
    }
}

// A resume opens a new epoch: the first one was 0, so both the journal event and startCapture
// carry 1. The pause time is cleared as well, which ends the count towards the six-hour pause
// limit.
TEST(RecorderMachine, ResumeWhilePausedGivesExactlyResumedHoldStartAcknowledge) {
    RecorderMachine machine = pausedMachine(100);
    // The acknowledgement comes last in what handle returns, after startCapture. Moving answers
    // ahead of capture changes is a separate step, acknowledgingFirst, tested at the end of this
    // file.
    EXPECT_EQ(machine.handle(control("R", ControlCommand::resume, 130)),
              (Effects{event(MeetingEventKind::resumed, {{"at", "130.0"}, {"epoch", "1"}}),
                       RecorderEffect::HoldPowerAssertion{true}, startCapture(1),
                       ack("R", ControlCommand::resume, ControlResult::applied)}));
    EXPECT_EQ(machine.phase(), RecorderPhase::recording);
    EXPECT_EQ(machine.epoch(), 1);
    EXPECT_EQ(machine.pausedSince(), std::nullopt);
}

// Pausing from two phases. What is undone depends on what was going on, but the last three effects
// are the same: the paused event, the release of the power assertion and the acknowledgement.
TEST(RecorderMachine, PauseStopsCaptureAndWatchingAndForgetsFailures) {
    // Recording with a stalled microphone: the stall warning goes with the watch.
    RecorderMachine machine = recordingMachine({"mic"}, 0);
    // This tick brings no frame times, so at 3 the microphone counts as stalled. The assertion
    // after it makes sure that there is a stall warning for the pause to clear.
    machine.handle(tick(3));
    ASSERT_EQ(machine.stalledTracks(), std::vector<std::string>{"mic"});
    EXPECT_EQ(machine.handle(control("P", ControlCommand::pause, 4)),
              (Effects{stopCapture(GapReason::paused), clearWarning(RecorderWarningCode::trackStalled),
                       event(MeetingEventKind::paused, {{"at", "4.0"}}), RecorderEffect::HoldPowerAssertion{false},
                       ack("P", ControlCommand::pause, ControlResult::applied)}));
    EXPECT_FALSE(machine.watching());
    EXPECT_EQ(machine.pausedSince(), 4.0);

    // Waiting for a retry: no capture to stop; the unavailable warning goes.
    RecorderMachine waiting = waitingMachine(100);
    EXPECT_EQ(waiting.handle(control("P", ControlCommand::pause, 100.2)),
              (Effects{clearWarning(RecorderWarningCode::audioUnavailable),
                       event(MeetingEventKind::paused, {{"at", "100.2"}}), RecorderEffect::HoldPowerAssertion{false},
                       ack("P", ControlCommand::pause, ControlResult::applied)}));
    // All three must be reset together. A leftover retry time would start capture during the
    // pause, and a leftover first-failure time would go on counting towards the limit of 600
    // seconds without audio.
    EXPECT_EQ(waiting.attempt(), 0);
    EXPECT_EQ(waiting.unavailableSince(), std::nullopt);
    EXPECT_EQ(waiting.retryAt(), std::nullopt);
    // The old retry time no longer restarts anything.
    EXPECT_EQ(waiting.handle(tick(101)), Effects{});
}

// A marker without a label gets no "label" key at all, rather than an empty one. The cut counts
// characters: 250 of them become 200, here all "a", since the two-byte character stood at the very
// end.
TEST(RecorderMachine, JournalsMarkersWithTheirLabelCutTo200Characters) {
    const std::string long250 = std::string(249, 'a') + "\u00e9";  // 250 characters, the last one two bytes
    const std::vector<std::tuple<std::optional<std::string>, std::map<std::string, std::string>>> cases = {
        {std::nullopt, {{"at", "12.5"}, {"requestID", "M"}}},
        {"Decision", {{"at", "12.5"}, {"requestID", "M"}, {"label", "Decision"}}},
        {long250, {{"at", "12.5"}, {"requestID", "M"}, {"label", std::string(200, 'a')}}},
    };
    for (const auto& [label, details] : cases) {
        RecorderMachine machine = recordingMachine();
        // A marker touches neither capture nor the power assertion; it is journalled and then
        // acknowledged.
        EXPECT_EQ(machine.handle(control("M", ControlCommand::marker, 12.5, label)),
                  (Effects{event(MeetingEventKind::marker, details),
                           ack("M", ControlCommand::marker, ControlResult::applied)}));
        EXPECT_EQ(machine.markers(), 1);
    }
    // Markers are set while paused too.
    RecorderMachine paused = pausedMachine();
    paused.handle(control("M1", ControlCommand::marker, 120));
    EXPECT_EQ(paused.markers(), 1);
}

// The first failure restarts at once, without a wait or a warning. From then on the wait starts at
// 0.5 s and doubles with each attempt: attempt 6 waits 16 s, and attempt 7 would wait 32 s but is
// held at 30 s.
TEST(RecorderMachine, RestartsAtOnceAfterTheFirstFailureThenBacksOffUpTo30Seconds) {
    RecorderMachine machine = recordingMachine();
    double at = 50;
    // The failure is journalled under the epoch that failed, 0, before the new epoch 1 is started.
    EXPECT_EQ(fail(machine, at),
              (Effects{event(MeetingEventKind::captureFailed, {{"epoch", "0"}, {"error", "The device went away."}}),
                       stopCapture(GapReason::captureRestarted), startCapture(1)}));
    EXPECT_EQ(machine.phase(), RecorderPhase::recording);
    EXPECT_EQ(machine.attempt(), 1);
    EXPECT_EQ(machine.unavailableSince(), 50.0);

    // The waits add up to 91.5 s after the failure at 50, so the run stays well below the 600
    // seconds without audio that would end the recording. All times are multiples of a quarter
    // second, which a double holds exactly, so they can be compared for equality.
    const std::vector<std::pair<double, const char*>> waits = {
        {0.5, "0.5"}, {1, "1.0"}, {2, "2.0"}, {4, "4.0"}, {8, "8.0"}, {16, "16.0"}, {30, "30.0"}, {30, "30.0"}};
    int attempt = 1;
    for (const auto& [delay, text] : waits) {
        SCOPED_TRACE(text);
        // The false leaves the epoch without a report of running audio. The failures therefore
        // keep adding up instead of being forgiven.
        startCurrentEpoch(machine, at, false);
        // Read before the failure. Entering the wait does not change the epoch; only the retry
        // moves on to epoch + 1.
        const int epoch = machine.epoch();
        EXPECT_EQ(fail(machine, at),
                  (Effects{event(MeetingEventKind::captureFailed,
                                 {{"epoch", std::to_string(epoch)}, {"error", "The device went away."}}),
                           stopCapture(GapReason::audioUnavailable),
                           event(MeetingEventKind::captureWaiting, {{"at", NumberText::describe(at)},
                                                                   {"reason", "The device went away."},
                                                                   {"attempt", std::to_string(attempt)},
                                                                   {"retryInSeconds", text}}),
                           warn(RecorderWarningCode::audioUnavailable,
                                "Audio is unavailable; retrying. The gap is marked.")}));
        EXPECT_EQ(machine.phase(), RecorderPhase::waiting);
        // The retry time counts from the failure just reported, not from the first one: with a
        // failure at 50 and a wait of 0.5 s it is 50.5.
        EXPECT_EQ(machine.retryAt(), at + delay);
        // Nothing before the retry time; the retry itself counts the attempt.
        EXPECT_EQ(machine.handle(tick(at + delay - 0.25)), Effects{});
        // The retry is due at exactly the retry time, not only after it. The journal entry above
        // still shows the old count, since the attempt is added when capture starts again.
        EXPECT_EQ(machine.handle(tick(at + delay)), Effects{startCapture(epoch + 1)});
        EXPECT_EQ(machine.attempt(), ++attempt);
        at += delay;
    }
}

// These two messages already tell the user what to do, so they reach the warning word for word. An
// error such as "The device went away." is replaced by a general sentence there and appears only
// in the journal.
TEST(RecorderMachine, KeepsTheUsersSentenceAsTheWaitingWarning) {
    for (const std::string& message : {RecorderMachine::builtInMicrophoneOff,
                                       std::string("No microphone is connected. Connect one and try again.")}) {
        RecorderMachine machine = recordingMachine();
        fail(machine, 1, message);
        // A second failure is needed to see the warning, because the first one restarts at once
        // and does not wait.
        startCurrentEpoch(machine, 1, false);
        const auto effects = fail(machine, 1, message);
        EXPECT_NE(std::find(effects.begin(), effects.end(), warn(RecorderWarningCode::audioUnavailable, message)),
                  effects.end());
    }
}

// The limit counts from the first failure and includes its end: 100 + 600 = 700 stops the
// recording. It is checked before everything else on a tick, so an overdue retry and a nearly full
// disk add no effects of their own.
TEST(RecorderMachine, EndsTheRecordingAfter600SecondsWithoutAudio) {
    // Waiting: a tick 600 s after the first failure stops, and nothing else
    // happens (no disk check, no retry).
    RecorderMachine waiting = waitingMachine(100);
    EXPECT_EQ(waiting.handle(tick(700, 1)), Effects{finish(StopReason::captureFailed)});
    EXPECT_EQ(waiting.stopReason(), StopReason::captureFailed);

    // Recording an epoch that never delivered: the same limit, as the only effect.
    RecorderMachine silent = recordingMachine();
    fail(silent, 10);
    startCurrentEpoch(silent, 10, false);
    // 609.9 is 599.9 s after the failure at 10, just inside the limit. The restart by the watchdog
    // does not move the time of the first failure; otherwise the tick at 610 could not end the
    // recording.
    const auto before = silent.handle(tick(609.9));  // the watchdog restarts the silent microphone
    // Looks only for the absence of finish, because the effects of the watchdog's restart are not
    // the subject here.
    EXPECT_EQ(std::count(before.begin(), before.end(), finish(StopReason::captureFailed)), 0);
    EXPECT_EQ(silent.handle(tick(610, 1)), Effects{finish(StopReason::captureFailed)});
}

// The ten seconds count from when the new epoch began running, 21, not from the failure at 20: at
// 30.9 it is 9.9 s and nothing happens, at 31 the attempts and the first-failure time are dropped.
TEST(RecorderMachine, TenSecondsOfRunningAudioForgiveEarlierFailures) {
    RecorderMachine machine = recordingMachine();
    fail(machine, 20);
    startCurrentEpoch(machine, 21);
    // Recent frame times keep the watchdog quiet. Without them the microphone would count as
    // stalled, and the ticks would bring other effects.
    const std::map<std::string, double> frames{{"mic", 30.9}};
    EXPECT_EQ(machine.handle(tick(30.9, std::nullopt, frames)), Effects{});
    EXPECT_EQ(machine.attempt(), 1);
    // The warning is cleared even though the single failure here restarted at once and never
    // showed one.
    EXPECT_EQ(machine.handle(tick(31, std::nullopt, {{"mic", 31}})),
              Effects{clearWarning(RecorderWarningCode::audioUnavailable)});
    EXPECT_EQ(machine.attempt(), 0);
    EXPECT_EQ(machine.unavailableSince(), std::nullopt);
    // The next failure restarts at once again.
    EXPECT_EQ(fail(machine, 40).back(), startCapture(2));
}

// A failed start ends the recording only while no epoch has recorded yet. In a later epoch it is
// journalled as captureFailed and handled like any other failure; as one failure was counted
// already, the machine waits for a retry.
TEST(RecorderMachine, OnlyTheFirstEpochsStartCanFailTheRecording) {
    RecorderMachine first({"mic"}, TrackWatchdog{});
    EXPECT_EQ(first.handle(RecorderInput::CaptureEnded{0, CaptureEnd::startFailed("No permission."), 0}),
              (Effects{event(MeetingEventKind::startFailed, {{"error", "No permission."}}),
                       finish(StopReason::startFailed)}));

    RecorderMachine later = recordingMachine();
    fail(later, 5);  // restarts: phase recording, epoch 1
    const auto effects = later.handle(RecorderInput::CaptureEnded{1, CaptureEnd::startFailed("Busy."), 5});
    EXPECT_EQ(later.phase(), RecorderPhase::waiting);
    EXPECT_EQ(later.stopReason(), std::nullopt);
    EXPECT_EQ(effects.front(), event(MeetingEventKind::captureFailed, {{"epoch", "1"}, {"error", "Busy."}}));
}

// The kind of end, the phase and the epoch together decide the outcome. When the user stops
// sharing, the recording ends from all four phases tried here, even while paused or asleep, but
// not when the report belongs to an old epoch.
TEST(RecorderMachine, CaptureEndsByKindPhaseAndEpoch) {
    struct Case {
        const char* name;
        std::function<RecorderMachine()> make;
        std::function<RecorderInput(const RecorderMachine&)> input;
        Effects effects;
    };
    // Builds the input from the machine under test, because the factories leave machines in
    // different epochs. An offset of -1 makes the report stale.
    const auto ended = [](CaptureEnd end, int epochOffset = 0) {
        // Captures by value, since the returned function runs after the arguments of ended are
        // gone.
        return [=](const RecorderMachine& m) { return RecorderInput(RecorderInput::CaptureEnded{m.epoch() + epochOffset, end, 9}); };
    };
    const Effects sharingStopped{finish(StopReason::requested)};
    const std::vector<Case> cases = {
        {"requested while recording", [] { return recordingMachine(); }, ended(CaptureEnd::requested()), {}},
        {"requested while starting", [] { return RecorderMachine({"mic"}, TrackWatchdog{}); },
         ended(CaptureEnd::requested()), {}},
        {"sharing stopped while recording", [] { return recordingMachine(); }, ended(CaptureEnd::userStoppedSharing()),
         sharingStopped},
        {"sharing stopped while paused", [] { return pausedMachine(); }, ended(CaptureEnd::userStoppedSharing()),
         sharingStopped},
        {"sharing stopped while asleep", [] { return sleepingMachine(); }, ended(CaptureEnd::userStoppedSharing()),
         sharingStopped},
        {"sharing stopped while waiting", [] { return waitingMachine(); }, ended(CaptureEnd::userStoppedSharing()),
         sharingStopped},
        {"failure while paused", [] { return pausedMachine(); }, ended(CaptureEnd::failed("x")), {}},
        {"device change while waiting", [] { return waitingMachine(); }, ended(CaptureEnd::configurationChanged()),
         {}},
        {"stale epoch failure", [] { return recordingMachine(); }, ended(CaptureEnd::failed("x"), -1), {}},
        {"stale epoch sharing stopped", [] { return waitingMachine(); }, ended(CaptureEnd::userStoppedSharing(), -1),
         {}},
        {"stale epoch start", [] { return waitingMachine(); },
         [](const RecorderMachine& m) { return RecorderInput(RecorderInput::CaptureRunning{m.epoch() - 1, 9}); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderMachine machine = c.make();
        // Copied before the input so that rows without effects can also prove that the state did
        // not change. An ignored report must not, for example, quietly use up an attempt.
        const RecorderMachine before = machine;
        EXPECT_EQ(machine.handle(c.input(machine)), c.effects);
        if (c.effects.empty()) {
            EXPECT_EQ(machine, before);
        }
    }
}

// A device change is free for an epoch whose audio was running. Before the first frame it counts
// as an attempt, so a device that changes during every start ends up in the growing waits instead
// of restarting without end.
TEST(RecorderMachine, ADeviceChangeRestartsAndASecondOneBeforeAnyFrameCountsAsAFailure) {
    const auto changed = [](int epoch, double at) {
        return RecorderInput(RecorderInput::CaptureEnded{epoch, CaptureEnd::configurationChanged(), at});
    };
    // The effects are the same in both cases below; the difference shows only in the attempt count
    // and the first-failure time.
    const Effects restartEffects{
        event(MeetingEventKind::deviceChanged, {{"track", "mic"}, {"at", "3.0"}, {"reason", "configurationChanged"}}),
        warn(RecorderWarningCode::deviceChanged, "Audio restarted after a device change; the gap is marked."),
        stopCapture(GapReason::deviceChanged), startCapture(1)};

    // A running epoch: restarts, failures untouched.
    RecorderMachine running = recordingMachine();
    EXPECT_EQ(running.handle(changed(0, 3)), restartEffects);
    EXPECT_EQ(running.attempt(), 0);

    // Before the first frame: counts one attempt; the next one waits 0.5 s.
    RecorderMachine machine({"mic", "system"}, TrackWatchdog{});
    machine.handle(RecorderInput::CaptureStarted{0, {"mic", "system"}, 0, false});
    EXPECT_EQ(machine.handle(changed(0, 3)), restartEffects);
    EXPECT_EQ(machine.attempt(), 1);
    EXPECT_EQ(machine.unavailableSince(), 3.0);
    // Epoch 1 starts but delivers no frame, which makes the next change a failure.
    startCurrentEpoch(machine, 3, false);
    const auto effects = machine.handle(changed(1, 4));
    EXPECT_EQ(effects.front(), event(MeetingEventKind::captureFailed,
                                     {{"epoch", "1"}, {"error", "The audio device configuration changed."}}));
    EXPECT_EQ(machine.phase(), RecorderPhase::waiting);
    // One attempt was counted already, so the wait is 0.5 s from the change at 4.
    EXPECT_EQ(machine.retryAt(), 4.5);
}

// The warning depends on two remembered facts: that the microphone is missing, and whether the lid
// was closed. It is repeated only when the lid state changes, because then the sentence for the
// user is a different one.
TEST(RecorderMachine, WarnsOnceForAnEpochWithoutTheMicrophoneAndClearsWhenItComesBack) {
    RecorderMachine machine({"mic", "system"}, TrackWatchdog{});
    const auto started = [&](bool lidClosed, std::vector<std::string> tracks, double at) {
        return machine.handle(RecorderInput::CaptureStarted{machine.epoch(), std::move(tracks), at, lidClosed});
    };
    // Ends whatever epoch is current, and the machine answers by starting the next one.
    const auto restart = [&](double at) { machine.handle(RecorderInput::CaptureEnded{machine.epoch(), CaptureEnd::configurationChanged(), at}); };

    EXPECT_EQ(started(false, {"system"}, 0),
              Effects{warn(RecorderWarningCode::microphoneUnavailable, RecorderMachine::callMicrophoneMissing)});
    EXPECT_TRUE(machine.microphoneMissing());
    // Audio must be reported as running before each restart. Without these reports the device
    // changes would count as failures, and the second one would leave the machine waiting instead
    // of recording.
    machine.handle(RecorderInput::CaptureRunning{0, 0});
    restart(1);
    EXPECT_EQ(started(false, {"system"}, 1), Effects{});  // same lid state: no second warning
    machine.handle(RecorderInput::CaptureRunning{machine.epoch(), 1});
    restart(2);
    // The tracks are the same as before but the lid is now closed, so the change is journalled and
    // the warning is given again with its other text.
    EXPECT_EQ(started(true, {"system"}, 2),
              (Effects{event(MeetingEventKind::deviceChanged,
                             {{"track", "mic"}, {"at", "2.0"}, {"reason", "builtInMicrophoneLidClosed"}}),
                       warn(RecorderWarningCode::microphoneUnavailable, RecorderMachine::builtInMicrophoneOffInCall)}));
    EXPECT_TRUE(machine.microphoneOffWithLidClosed());
    machine.handle(RecorderInput::CaptureRunning{machine.epoch(), 2});
    restart(3);
    EXPECT_EQ(started(false, {"mic", "system"}, 3),
              Effects{clearWarning(RecorderWarningCode::microphoneUnavailable)});
    EXPECT_FALSE(machine.microphoneMissing());
    EXPECT_FALSE(machine.microphoneOffWithLidClosed());

    // A system-only recording never misses a microphone.
    RecorderMachine system({"system"}, TrackWatchdog{});
    EXPECT_EQ(system.handle(RecorderInput::CaptureStarted{0, {"system"}, 0, true}), Effects{});
}

// A change leads to a new capture only where it could bring audio back, or where it takes away the
// microphone in use. Closing the lid restarts capture while the microphone is present, but does
// nothing when it is missing already.
TEST(RecorderMachine, RetriesOnEnvironmentChangesByPhaseAndMicrophoneState) {
    const Effects none{};
    // The time "50.0" matches the 50 passed with every RetryNow below.
    const auto micRestart = [](const std::string& reason, int nextEpoch) {
        return Effects{event(MeetingEventKind::deviceChanged, {{"track", "mic"}, {"at", "50.0"}, {"reason", reason}}),
                       stopCapture(GapReason::deviceChanged), startCapture(nextEpoch)};
    };
    // Recording "mic+system" whose current epoch lacks the microphone.
    const auto missing = [](bool lidClosed) {
        // Returns a factory that keeps its own copy of lidClosed, because it is called only later,
        // in the loop.
        return [lidClosed] {
            RecorderMachine machine({"mic", "system"}, TrackWatchdog{});
            machine.handle(RecorderInput::CaptureStarted{0, {"system"}, 0, lidClosed});
            machine.handle(RecorderInput::CaptureRunning{0, 0});
            return machine;
        };
    };
    struct Case {
        const char* name;
        std::function<RecorderMachine()> make;
        std::string reason;
        Effects effects;
    };
    // From waiting, the only effect is startCapture(2), as no capture is left to stop. While
    // recording, the change is journalled and the running capture is stopped first. With the
    // microphone missing, opening the lid helps only if the lid was closed when the epoch started.
    const std::vector<Case> cases = {
        {"waiting, devices changed", [] { return waitingMachine(); }, "audioDevicesChanged", {startCapture(2)}},
        {"waiting, lid opened", [] { return waitingMachine(); }, RecorderMachine::lidOpened, {startCapture(2)}},
        {"waiting, lid closed", [] { return waitingMachine(); }, RecorderMachine::lidClosed, none},
        {"mic present, lid closed", [] { return recordingMachine({"mic", "system"}); }, RecorderMachine::lidClosed,
         micRestart("lidClosed", 1)},
        {"mic present, devices changed", [] { return recordingMachine({"mic", "system"}); }, "audioDevicesChanged",
         none},
        {"system only, lid closed", [] { return recordingMachine({"system"}); }, RecorderMachine::lidClosed, none},
        {"mic missing, devices changed", missing(false), "audioDevicesChanged", micRestart("audioDevicesChanged", 1)},
        {"mic missing, lid opened", missing(false), RecorderMachine::lidOpened, none},
        {"mic off with lid closed, lid opened", missing(true), RecorderMachine::lidOpened, micRestart("lidOpened", 1)},
        {"mic off with lid closed, screen unlocked", missing(true), "screenUnlocked", micRestart("screenUnlocked", 1)},
        {"mic off with lid closed, lid closed again", missing(true), RecorderMachine::lidClosed, none},
        {"paused", [] { return pausedMachine(); }, "audioDevicesChanged", none},
        {"not watching yet", [] { return RecorderMachine({"mic", "system"}, TrackWatchdog{}); },
         RecorderMachine::lidClosed, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderMachine machine = c.make();
        EXPECT_EQ(machine.handle(RecorderInput::RetryNow{c.reason, 50}), c.effects);
    }
    // A retry from waiting counts the attempt.
    RecorderMachine waiting = waitingMachine();
    waiting.handle(RecorderInput::RetryNow{"screenUnlocked", 50});
    EXPECT_EQ(waiting.attempt(), 2);
    EXPECT_EQ(waiting.retryAt(), std::nullopt);
}

TEST(RecorderMachine, APauseEndsTheRecordingAfterSixHours) {
    const std::vector<std::pair<double, Effects>> cases = {
        {21599.9, {}},
        {21600, {finish(StopReason::pauseTimeout)}},
    };
    for (const auto& [pausedFor, effects] : cases) {
        RecorderMachine machine = pausedMachine(100);
        EXPECT_EQ(machine.handle(tick(100 + pausedFor, 1)), effects) << pausedFor;  // no disk check while paused
    }
}

// CaptureStarted turns the watchdog on but leaves the phase at starting; the report of running
// audio completes the change. The time of the first such report is kept, since the ten seconds
// that forgive failures count from it.
TEST(RecorderMachine, AStartingEpochRecordsOnceItsFirstFrameArrives) {
    RecorderMachine machine({"mic"}, TrackWatchdog{});
    machine.handle(RecorderInput::CaptureStarted{0, {"mic"}, 1, false});
    EXPECT_EQ(machine.phase(), RecorderPhase::starting);
    EXPECT_TRUE(machine.watching());
    EXPECT_EQ(machine.handle(RecorderInput::CaptureRunning{0, 1.25}), Effects{});
    EXPECT_EQ(machine.phase(), RecorderPhase::recording);
    EXPECT_EQ(machine.epochRunningSince(), 1.25);
    machine.handle(RecorderInput::CaptureRunning{0, 2});  // a later report does not move it
    EXPECT_EQ(machine.epochRunningSince(), 1.25);
}

// Whole seconds are written without decimals, and 2.5 keeps its one. Very large values are held at
// 1000000000, as the row with 1e12 shows. The remark that nothing may be playing appears only when
// system audio stalls alone.
TEST(RecorderMachine, WritesTheStallWarningForTheStalledTracks) {
    const std::vector<std::tuple<std::vector<std::string>, double, std::string>> cases = {
        {{"mic"}, 3, "No audio from the microphone for more than 3 s."},
        {{"system"}, 3, "No system audio for more than 3 s; nothing may be playing."},
        {{"mic", "system"}, 3, "No audio from the microphone or system audio for more than 3 s."},
        {{"mic"}, 2.5, "No audio from the microphone for more than 2.5 s."},
        {{"mic"}, 1e12, "No audio from the microphone for more than 1000000000 s."},
    };
    for (const auto& [tracks, seconds, text] : cases) EXPECT_EQ(RecorderMachine::stallMessage(tracks, seconds), text);
}

// Requests are answered before capture stops or starts, so a slow capture change does not hold up
// the answer. Only acknowledgements move, and they keep their order among themselves.
TEST(RecorderMachine, PutsAnswersBeforeTheFirstCaptureChange) {
    const RecorderEffect a = ack("A", ControlCommand::pause, ControlResult::applied);
    const RecorderEffect b = ack("B", ControlCommand::marker, ControlResult::applied);
    const RecorderEffect e1 = event("one", {});
    const RecorderEffect e2 = event("two", {});
    // In the first row a jumps ahead of stopCapture, but stays behind e1, which came before the
    // capture change. In the third row b still precedes a, and both go to the front because the
    // batch opens with a capture change.
    const std::vector<std::pair<Effects, Effects>> cases = {
        {{e1, stopCapture(GapReason::paused), e2, a}, {e1, a, stopCapture(GapReason::paused), e2}},
        {{e1, a, e2, b}, {e1, a, e2, b}},  // no capture change: order kept
        {{startCapture(1), b, stopCapture(GapReason::sleep), a}, {b, a, startCapture(1), stopCapture(GapReason::sleep)}},
        {{a, e1, startCapture(2)}, {a, e1, startCapture(2)}},
        {{}, {}},
    };
    for (const auto& [batch, ordered] : cases) EXPECT_EQ(RecorderMachine::acknowledgingFirst(batch), ordered);
}

}  // namespace RecorderMachineTests
}  // namespace auren
