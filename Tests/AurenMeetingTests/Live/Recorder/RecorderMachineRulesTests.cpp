/*
 * Drives RecorderMachine with timed inputs and compares the effects it returns, covering sleep and
 * wake, the pause limit, disk space and stalled tracks. The machine has no clock of its own here:
 * time arrives as a number in each input, so hours pass in a few calls. Effects are compared as
 * ordered lists, which makes their order part of the contract, and the state left behind is read
 * through accessors. Inputs to one machine build on each other, so the calls within a test cannot
 * be reordered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"
#include "RecorderTestSupport.hpp"

namespace auren {
namespace RecorderMachineRulesTests {

using namespace testsupport;

// The journal carries numbers as text with one decimal, so callers pass strings such as "899.9"
// and a changed number format fails the comparison.
RecorderEffect woke(const std::string& at, const std::string& slept, const std::string& action) {
    return event(MeetingEventKind::didWake, {{"at", at}, {"sleptSeconds", slept}, {"action", action}});
}

TEST(RecorderMachineRules, SleepStopsCaptureAndRemembersThePhaseToReturnTo) {
    struct Case {
        const char* name;
        std::function<RecorderMachine()> make;
        Effects effects;
    };
    // A machine that is still starting journals "recording" as its phase before sleep, the phase
    // it is to return to. Only that case has a capture to stop; paused and waiting machines go
    // straight to the journal entry.
    const std::vector<Case> cases = {
        {"starting", [] { return RecorderMachine({"mic"}, TrackWatchdog{}); },
         {stopCapture(GapReason::sleep),
          event(MeetingEventKind::systemWillSleep, {{"at", "200.0"}, {"phaseBeforeSleep", "recording"}}),
          RecorderEffect::AllowSleep{}}},
        {"paused", [] { return pausedMachine(100); },
         {event(MeetingEventKind::systemWillSleep, {{"at", "200.0"}, {"phaseBeforeSleep", "paused"}}),
          RecorderEffect::AllowSleep{}}},
        {"waiting", [] { return waitingMachine(100); },
         {event(MeetingEventKind::systemWillSleep, {{"at", "200.0"}, {"phaseBeforeSleep", "waiting"}}),
          RecorderEffect::AllowSleep{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderMachine machine = c.make();
        // AllowSleep comes last, after the capture stop and the journal entry, so the system is
        // not released before those effects have been handed out.
        EXPECT_EQ(machine.handle(RecorderInput::WillSleep{200}), c.effects);
        EXPECT_EQ(machine.phase(), RecorderPhase::sleeping);
        EXPECT_EQ(machine.sleepStart(), 200.0);
        EXPECT_EQ(machine.retryAt(), std::nullopt);
        EXPECT_FALSE(machine.watching());
        // A further notice is only answered; the sleep start stays.
        EXPECT_EQ(machine.handle(RecorderInput::WillSleep{260}), Effects{RecorderEffect::AllowSleep{}});
        // Keeping 200 and not 260 matters because the length of the sleep, and with it the 900 s
        // limit, is counted from the first notice.
        EXPECT_EQ(machine.sleepStart(), 200.0);
    }

    // A stalled track's warning goes with the watch.
    RecorderMachine stalled = recordingMachine();
    // No frame has come by 5 s, which is past the 3 s stall limit, so this tick raises the warning
    // that the sleep must then clear.
    stalled.handle(tick(5));
    EXPECT_EQ(stalled.handle(RecorderInput::WillSleep{6}),
              (Effects{stopCapture(GapReason::sleep),
                       event(MeetingEventKind::systemWillSleep, {{"at", "6.0"}, {"phaseBeforeSleep", "recording"}}),
                       clearWarning(RecorderWarningCode::trackStalled), RecorderEffect::AllowSleep{}}));
}

// The limit is inclusive: 899.9 s still resumes and 900 s finalizes. The message rounds to
// minutes, so 899.9 / 60 = 14.998 reads as 15 min, while the journal keeps 899.9. A negative
// length is raised to 0.0 in the journal, though the stamp itself stays -5.0.
TEST(RecorderMachineRules, AWakeResumesBefore900SecondsOfSleepAndEndsTheRecordingFromThen) {
    const std::vector<std::tuple<double, Effects, RecorderPhase>> cases = {
        {899.9,
         {startCapture(1),
          warn(RecorderWarningCode::resumedAfterSleep, "Resumed after 15 min of sleep; the gap is marked."),
          woke("899.9", "899.9", "resume")},
         RecorderPhase::recording},
        {900, {woke("900.0", "900.0", "finalize"), finish(StopReason::sleepTimeout)}, RecorderPhase::stopping},
        // A wake stamped before the notice counts as no sleep at all.
        {-5,
         {startCapture(1),
          warn(RecorderWarningCode::resumedAfterSleep, "Resumed after less than a minute of sleep; the gap is marked."),
          woke("-5.0", "0.0", "resume")},
         RecorderPhase::recording},
    };
    for (const auto& [at, effects, phase] : cases) {
        SCOPED_TRACE(at);
        RecorderMachine machine = sleepingMachine(0);
        EXPECT_EQ(machine.handle(RecorderInput::DidWake{at, true}), effects);
        EXPECT_EQ(machine.phase(), phase);
    }
}

// A closed lid at the wake leaves the machine in the sleeping phase, and later ticks take over the
// decision. The sleep still counts from the notice at 0 and not from the wake at 30, so opening
// the lid at 120 reports 120 s, or 2 min.
TEST(RecorderMachineRules, AWakeWithTheLidClosedWaitsForTheLidOrTheSleepLimit) {
    RecorderMachine machine = sleepingMachine(0);
    EXPECT_EQ(machine.handle(RecorderInput::DidWake{30, false}), Effects{woke("30.0", "30.0", "wait")});
    EXPECT_EQ(machine.phase(), RecorderPhase::sleeping);
    EXPECT_TRUE(machine.wokeWithLidClosed());
    EXPECT_EQ(machine.handle(tick(31, std::nullopt, {}, false)), Effects{});
    EXPECT_EQ(machine.handle(tick(120, std::nullopt, {}, true)),
              (Effects{startCapture(1),
                       warn(RecorderWarningCode::resumedAfterSleep, "Resumed after 2 min of sleep; the gap is marked."),
                       woke("120.0", "120.0", "resume")}));
    EXPECT_EQ(machine.phase(), RecorderPhase::recording);

    // Still shut: the first tick 900 s after the notice ends the recording.
    RecorderMachine shut = sleepingMachine(0);
    shut.handle(RecorderInput::DidWake{30, false});
    EXPECT_EQ(shut.handle(tick(899, std::nullopt, {}, false)), Effects{});
    EXPECT_EQ(shut.handle(tick(900, std::nullopt, {}, false)),
              (Effects{woke("900.0", "900.0", "finalize"), finish(StopReason::sleepTimeout)}));

    // Asleep with no wake at all (a tick while the system is still going down, lid open).
    RecorderMachine asleep = sleepingMachine(0);
    // An open lid is not enough to resume; a wake must have been seen first. Otherwise this tick
    // would start a capture just as the system goes down.
    EXPECT_EQ(asleep.handle(tick(10)), Effects{});
}

TEST(RecorderMachineRules, APauseOutlastsASleepAndKeepsItsSixHourLimit) {
    RecorderMachine machine = pausedMachine(100);
    machine.handle(RecorderInput::WillSleep{200});
    // The sleep lasted 2000 - 200 = 1800 s, twice the limit that ends a recording, yet a paused
    // machine just returns to its pause, whatever the lid.
    EXPECT_EQ(machine.handle(RecorderInput::DidWake{2000, false}), Effects{woke("2000.0", "1800.0", "wait")});
    EXPECT_EQ(machine.phase(), RecorderPhase::paused);
    EXPECT_EQ(machine.pausedSince(), 100.0);

    RecorderMachine asleep = pausedMachine(100);
    asleep.handle(RecorderInput::WillSleep{200});
    // The pause limit keeps running in the sleeping phase and counts from the pause at 100, not
    // from the sleep at 200: 100 + 21600 = 21700, so 21699 is still quiet.
    EXPECT_EQ(asleep.handle(tick(21699)), Effects{});
    EXPECT_EQ(asleep.handle(tick(21700)), Effects{finish(StopReason::pauseTimeout)});
}

// The machine had been waiting since 100, but the clock restarts at 400, so the time asleep is not
// held against the devices. The attempt count returns to 0 and the pending retry is dropped, as
// the wake starts epoch 2 itself.
TEST(RecorderMachineRules, AWakeFromWaitingRestartsAtOnceAndCountsUnavailabilityFromTheWake) {
    RecorderMachine machine = waitingMachine(100);
    machine.handle(RecorderInput::WillSleep{100.2});
    EXPECT_EQ(machine.handle(RecorderInput::DidWake{400, true}).front(), startCapture(2));
    EXPECT_EQ(machine.unavailableSince(), 400.0);
    EXPECT_EQ(machine.attempt(), 0);
    EXPECT_EQ(machine.retryAt(), std::nullopt);
}

// The 60 s test comes before the rounding, or 59.9 would read as 1 min. From there halves go up:
// 89 / 60 = 1.48 gives 1 and 90 / 60 = 1.5 gives 2. NaN and huge values need a defined result,
// because converting a double that does not fit an integer is undefined behavior in C++; 16666667
// is what 1e9 s rounds to.
TEST(RecorderMachineRules, WritesTheLengthOfASleepInWholeMinutes) {
    const std::vector<std::pair<double, const char*>> cases = {
        {59.9, "less than a minute"}, {60, "1 min"},       {89, "1 min"},
        {90, "2 min"},                {-1, "less than a minute"},
        {std::nan(""), "less than a minute"},              {1e300, "16666667 min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(RecorderMachine::sleepLength(seconds), text) << seconds;
}

TEST(RecorderMachineRules, WarnsOnceOnLowDiskReArmsAbove2Point5GBAndStopsBelow500MB) {
    RecorderMachine machine = recordingMachine();
    const std::map<std::string, double> frames;
    // The microphone gets a frame at the time of each tick, so the watchdog stays quiet and the
    // effects come from the disk rules alone.
    const auto diskTick = [&](double at, std::optional<std::int64_t> free) {
        return machine.handle(tick(at, free, {{"mic", at}}));
    };
    const std::string lowText = "Free disk space is below 2 GB (2.0 GB free); the recording stops by itself below 500 MB.";
    EXPECT_EQ(diskTick(1, std::nullopt), Effects{});
    EXPECT_EQ(diskTick(2, 1'999'999'999),
              (Effects{event(MeetingEventKind::diskLow, {{"freeBytes", "1999999999"}, {"action", "warn"}}),
                       warn(RecorderWarningCode::diskLow, lowText)}));
    EXPECT_EQ(diskTick(3, std::nullopt), Effects{});  // no measurement changes nothing
    EXPECT_TRUE(machine.diskWarned());
    EXPECT_EQ(diskTick(4, 1'500'000'000), Effects{});
    // The gap between warning below 2 GB and re-arming above 2.5 GB keeps a value hovering near
    // the limit from warning again and again. Exactly 2,500,000,000 bytes does not re-arm; one
    // byte more does.
    EXPECT_EQ(diskTick(5, 2'500'000'000), Effects{});
    EXPECT_EQ(diskTick(6, 2'500'000'001), Effects{clearWarning(RecorderWarningCode::diskLow)});
    EXPECT_FALSE(machine.diskWarned());
    EXPECT_EQ(diskTick(7, 1'950'000'000).size(), 2u);  // warns again
    // The stop text cuts to whole megabytes, so 499,999,999 bytes reads as 499 MB and not as 500
    // MB, which would contradict "below 500 MB".
    EXPECT_EQ(diskTick(8, 499'999'999),
              (Effects{event(MeetingEventKind::diskLow, {{"freeBytes", "499999999"}, {"action", "stop"}}),
                       warn(RecorderWarningCode::diskLow,
                            "Free disk space fell below 500 MB (499 MB free); the recording stopped to keep the saved "
                            "audio safe."),
                       finish(StopReason::diskLow)}));
    EXPECT_EQ(machine.stopReason(), StopReason::diskLow);

    // While waiting, a disk stop comes before the due retry, which then does not happen.
    RecorderMachine waiting = waitingMachine(100);
    // Both rules apply at this tick: one free byte is far below 500 MB, and the retry of the
    // waiting machine is due. Starting epoch 2 here would open a capture in a recording that is
    // ending.
    const auto effects = waiting.handle(tick(101, 1));
    EXPECT_EQ(effects.back(), finish(StopReason::diskLow));
    EXPECT_EQ(std::count(effects.begin(), effects.end(), startCapture(2)), 0);
}

TEST(RecorderMachineRules, JournalsStalledTracksAndRestartsASilentMicrophone) {
    // An epoch that never delivered: stalled at 3 s, restarted at 10 s, and
    // the restart starts the unavailability clock.
    RecorderMachine machine({"mic"}, TrackWatchdog{});
    // Without any frame the silence counts from the start of the epoch, here 0. The limit is
    // inclusive, so 2.9 s is quiet and 3 s stalls.
    machine.handle(RecorderInput::CaptureStarted{0, {"mic"}, 0, false});
    EXPECT_EQ(machine.handle(tick(2.9)), Effects{});
    EXPECT_EQ(machine.handle(tick(3)),
              (Effects{event(MeetingEventKind::trackStalled, {{"track", "mic"}, {"silentSeconds", "3.0"}}),
                       warn(RecorderWarningCode::trackStalled, "No audio from the microphone for more than 3 s.")}));
    EXPECT_EQ(machine.handle(tick(10)), (Effects{stopCapture(GapReason::captureRestarted), startCapture(1)}));
    // Epoch 0 never ran, so the restart marks the devices as unavailable from 10. It does not
    // count as a failed attempt, which stays 0.
    EXPECT_EQ(machine.unavailableSince(), 10.0);
    EXPECT_EQ(machine.attempt(), 0);

    // The restarted epoch: the track stays stalled (no new warning) and is
    // journalled back at its first frame.
    EXPECT_EQ(machine.handle(RecorderInput::CaptureStarted{1, {"mic"}, 11, false}), Effects{});
    // The stall ends on a frame of the new epoch, stamped 11.5, and not on its start at 11. Until
    // then the first warning stands, so a restart that brings no audio does not look like a
    // recovery.
    EXPECT_EQ(machine.handle(tick(12, std::nullopt, {{"mic", 11.5}})),
              (Effects{event(MeetingEventKind::trackResumed, {{"track", "mic"}}),
                       clearWarning(RecorderWarningCode::trackStalled)}));

    // A running epoch's restart leaves the unavailability clock alone.
    RecorderMachine running = recordingMachine();
    running.handle(tick(3));
    // The restart itself happens as before, 10 s into the silence; what differs is that this epoch
    // had been running.
    EXPECT_EQ(running.handle(tick(10)).back(), startCapture(1));
    EXPECT_EQ(running.unavailableSince(), std::nullopt);

    // Not watching (paused): no watchdog at all.
    RecorderMachine paused = pausedMachine(0);
    // A pause of 60 s is well past both the 3 s and the 10 s limit, so a watchdog left on would
    // warn and restart capture here.
    EXPECT_EQ(paused.handle(tick(60)), Effects{});
}

TEST(RecorderMachineRules, NamesBothTracksWhenBothStall) {
    RecorderMachine machine = recordingMachine({"mic", "system"});
    // Each track has its own silence: the microphone never delivered, so 4 - 0 = 4.0 s, and the
    // system track last did at 0.5, so 4 - 0.5 = 3.5 s. There is one journal entry per track but a
    // single warning that names both.
    EXPECT_EQ(machine.handle(tick(4, std::nullopt, {{"system", 0.5}})),
              (Effects{event(MeetingEventKind::trackStalled, {{"track", "mic"}, {"silentSeconds", "4.0"}}),
                       event(MeetingEventKind::trackStalled, {{"track", "system"}, {"silentSeconds", "3.5"}}),
                       warn(RecorderWarningCode::trackStalled,
                            "No audio from the microphone or system audio for more than 3 s.")}));
    // The system track comes back: the warning narrows to the microphone.
    EXPECT_EQ(machine.handle(tick(5, std::nullopt, {{"system", 5}})),
              (Effects{event(MeetingEventKind::trackResumed, {{"track", "system"}}),
                       warn(RecorderWarningCode::trackStalled, "No audio from the microphone for more than 3 s.")}));
}

}  // namespace RecorderMachineRulesTests
}  // namespace auren
