/*
 * Drives the meeting state machine with hand-made events and checks the state and the list of
 * effects that come out. Small builders make statuses, events and reducers, and they bring a
 * reducer into a state by replaying the events that lead there, so the setup relies on the same
 * transitions that the tests check. Single transitions are rows of a table run by one checker,
 * while tests that need a longer run of events call the reducer step by step. Time comes only from
 * the events, as offsets from a fixed instant, so nothing here waits or reads a clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingReducer.hpp"

namespace auren {
namespace MeetingReducerTests {

using namespace std::chrono_literals;
using Effects = std::vector<MeetingEffect>;
using State = MeetingState;

// The builders follow sessionA unless told otherwise. sessionB plays the other meeting: a foreign
// status, the next start or an adopted recorder.
const std::string sessionA = "0D6F2A52-6C1B-4E8B-9C59-4A3F1E2D7B10";
const std::string sessionB = "9B1C7E4D-2F3A-4D5E-8F60-7A8B9C0D1E2F";
// Also the time of the start request in starting(), so an offset such as 5s reads as the time
// since that start.
const Date t0 = dateFromUnixSeconds(1'700'000'000);
const std::string unexpected = "The recorder stopped unexpectedly. Recover the saved audio from Meetings.";
// Expected when a child's exit brings no usable log tail, and when a failed exit carries no
// message of its own.
const std::string beforeStart = "The recorder stopped before recording started.";
const std::string stoppedBeforeItStarted = "The recording was stopped before it started.";

Date at(std::chrono::milliseconds offset) {
    return t0 + offset;
}

// The default name equals the one in status(), so accepting a status leaves the meeting name as it
// was unless a test passes another.
MeetingStartSettings settings(const std::string& name = "Weekly sync") {
    MeetingStartSettings value;
    value.name = name;
    return value;
}

// A status of `session` in `phase`, written at t0 + `written`.
RecorderStatus status(RecorderPhase phase, std::chrono::milliseconds written = 0ms,
                      const std::string& session = sessionA, const std::string& name = "Weekly sync") {
    RecorderStatus value;
    value.sessionID = session;
    value.name = name;
    value.phase = phase;
    value.updatedAt = at(written);
    // The two lengths differ by one second, so a summary that says 0:00:30 proves that the
    // recorded length was used and not the elapsed one.
    value.recordedSeconds = 30;
    value.elapsedSeconds = 31;
    return value;
}

// Always attaches an exit record, unlike status(RecorderPhase::exited), which leaves it unset.
// Without a postprocessing argument the record exists but says nothing about labelling, which is a
// separate case for the summary.
RecorderStatus exitedStatus(const std::string& archiveStatus, const std::string& reason,
                            std::optional<std::string> postprocessing = std::nullopt,
                            std::chrono::milliseconds written = 0ms) {
    RecorderStatus value = status(RecorderPhase::exited, written);
    RecorderExit exit;
    exit.archiveStatus = archiveStatus;
    exit.reason = StopReason{reason};
    if (postprocessing) exit.postprocessing = PostProcessingState{*postprocessing};
    value.exit = exit;
    return value;
}

// Write time and read time are set separately, so a row chooses the age of a status: written at
// 20s and read at 30s, it is 10 s old. Liveness is independent of both, and a missing value models
// a read that found no status.
MeetingEvent read(std::optional<RecorderStatus> value, RecorderLiveness liveness, std::chrono::milliseconds when) {
    return MeetingEvent::StatusRead{std::move(value), liveness, at(when)};
}

// A status read 1 s after it was written, by a recorder that is capturing.
MeetingEvent freshRead(RecorderStatus value) {
    // Computed before value is moved into the event. A status written at t0 + 20s is read at t0 +
    // 21s, well inside the 10 s limit for freshness.
    const Date when = value.updatedAt + 1s;
    return MeetingEvent::StatusRead{std::move(value), RecorderLiveness::capturing, when};
}

MeetingReducer idle() {
    return MeetingReducer();
}

// The effects of the request are dropped here; the row "start from idle" checks them. No Launched
// event follows, so the last field of the state is still unset, as startingState() expects.
MeetingReducer starting() {
    MeetingReducer reducer;
    reducer.reduce(MeetingEvent::StartRequested{settings(), sessionA, t0});
    return reducer;
}

// The status is written at t0 and read 1 s later. The phase has to be one that leads to Active:
// transcribing or postprocessing would give Finishing and fail the check below.
MeetingReducer active(RecorderPhase phase = RecorderPhase::recording) {
    MeetingReducer reducer = starting();
    reducer.reduce(freshRead(status(phase)));
    EXPECT_TRUE(reducer.state().is<State::Active>());
    return reducer;
}

// Passes through Active, then keeps a status dated t0 + 5s. Rows about a dead recorder measure
// from that date when their read brings no status of its own.
MeetingReducer finishing(RecorderPhase phase = RecorderPhase::transcribing) {
    MeetingReducer reducer = active();
    reducer.reduce(freshRead(status(phase, 5s)));
    EXPECT_TRUE(reducer.state().is<State::Finishing>());
    return reducer;
}

// Failed with the session: the child exited while starting.
MeetingReducer failedWithSession() {
    // The failure keeps the session, so a later fresh status of sessionA can still bring the
    // meeting back.
    MeetingReducer reducer = starting();
    reducer.reduce(MeetingEvent::ChildExited{1, std::string("boom"), t0 + 1s});
    return reducer;
}

// Failed without a session: the launch failed.
MeetingReducer failedWithoutSession() {
    // The failure holds no session here, so later statuses have nothing to match and are ignored.
    MeetingReducer reducer = starting();
    reducer.reduce(MeetingEvent::LaunchFailed{"Cannot start the recorder."});
    return reducer;
}

// The state is still Starting afterwards. What differs is the two stop flags, which make a
// following exit end quietly if nothing was recorded.
MeetingReducer stoppedWhileStarting() {
    MeetingReducer reducer = starting();
    reducer.reduce(MeetingEvent::StopConfirmed{});
    return reducer;
}

// Still Active, but with stopRequested set, which is what blocks a second stop or a pause.
MeetingReducer stopSent() {
    MeetingReducer reducer = active();
    reducer.reduce(MeetingEvent::StopConfirmed{});
    return reducer;
}

State startingState() {
    return State::Starting{sessionA, t0, std::nullopt};
}

MeetingEffect finished(std::string summary, bool speakersReady = false) {
    return MeetingEffect::Finished{sessionA, std::move(summary), speakersReady};
}

// The 30 recorded seconds from status(), written as hours, minutes and seconds. Rows append the
// labelling sentence to this text.
const std::string savedSummary = "Saved Weekly sync (0:00:30).";
// Expected when the recorder vanishes or is interrupted in postprocessing: the meeting counts as
// saved and only the labels are outstanding. The text below is its counterpart for transcribing,
// where the meeting has to be recovered.
const std::string labellingStoppedText =
    "Saved Weekly sync. Speaker labelling stopped; Murmel will retry it, or use Label Speakers in Meetings.";
const std::string savingStoppedText = "Murmel stopped while saving Weekly sync. Recover it from Meetings.";

// One transition: a starting point, a single event, and the exact state and effects that must
// follow.
struct Row {
    const char* name;
    // A function and not a finished reducer, so each row starts from a fresh one. Builders with
    // default arguments are wrapped in lambdas, because a function converted to std::function does
    // not carry its defaults along; idle and starting take no arguments and are passed directly.
    std::function<MeetingReducer()> make;
    MeetingEvent event;
    std::function<State(const MeetingReducer& before)> expected;  // the state afterwards
    // Compared as a whole vector, so the order and the number of effects count too. An empty list
    // demands that the event emits nothing.
    Effects effects;
};

State unchanged(const MeetingReducer& before) {
    return before.state();
}

// The returned function holds its own copy of the state, so a row can pass a temporary. It ignores
// the reducer it is given.
std::function<State(const MeetingReducer&)> becomes(State state) {
    return [state](const MeetingReducer&) { return state; };
}

// Compares state and effects only. The stop flags and the meeting name are not looked at here;
// other tests read them directly.
void check(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MeetingReducer reducer = row.make();
        // The copy has to be taken before reduce, which changes the reducer in place. unchanged()
        // reads its expected state from this copy.
        const MeetingReducer before = reducer;
        const Effects effects = reducer.reduce(row.event);
        EXPECT_EQ(reducer.state(), row.expected(before));
        EXPECT_EQ(effects, row.effects);
    }
}

// A status of another session is dropped, an exit of the followed session counts even when stale,
// and otherwise only a fresh status moves the meeting to a new phase. A dead recorder fails an
// active meeting at once, but a finishing one is first given 10 s.
TEST(MeetingReducer, StatusReadsFollowTheSessionThroughEveryState) {
    // Dated 20 s, later than the statuses the builders leave behind at 0 s and 5 s, so a row can
    // tell whether the new status replaced the kept one.
    const auto recording = status(RecorderPhase::recording, 20s);
    const auto transcribing = status(RecorderPhase::transcribing, 20s);
    const auto capturing = RecorderLiveness::capturing;
    const auto dead = RecorderLiveness::dead;
    // This exit would end the meeting if its session matched. It is read together with a dead
    // recorder, so the row shows that neither fact about another session touches the followed one.
    auto otherExit = exitedStatus("complete", "requested");
    otherExit.sessionID = sessionB;
    // In Finishing with a dead recorder, the age comes from the status just read, or from the kept
    // one if none came. A postprocessing status written at 20 s changes nothing at 29 s and ends
    // the meeting at 30 s; the kept one from 5 s does the same at 14 s and 15 s. The phase of that
    // same status selects the text, so a transcribing read overrides a kept postprocessing one.
    check({
        // 1. Idle, or failed without a session: nothing is followed.
        {"idle ignores a fresh status", idle, freshRead(recording), unchanged, {}},
        {"failed without a session ignores a fresh status", failedWithoutSession, freshRead(recording), unchanged,
         {}},
        {"failed without a session ignores an exit", failedWithoutSession,
         freshRead(exitedStatus("complete", "requested")), unchanged, {}},
        // 2. Another session's status.
        {"starting ignores another session", starting,
         freshRead(status(RecorderPhase::recording, 20s, sessionB)), unchanged, {}},
        {"active ignores another session's exit", [] { return active(); }, read(otherExit, dead, 20s), unchanged,
         {}},
        // 4. Freshness: less than 10 s old, by a capturing or processing recorder.
        {"a status 9.9 s old is fresh", starting, read(recording, capturing, 29'900ms),
         becomes(State::Active{sessionA, recording}), {}},
        {"a status 10 s old is stale", starting, read(recording, capturing, 30s), unchanged, {}},
        {"processing counts as alive", starting, read(recording, RecorderLiveness::processing, 21s),
         becomes(State::Active{sessionA, recording}), {}},
        {"maintenance is never fresh", starting, read(recording, RecorderLiveness::maintenance, 20s), unchanged, {}},
        {"exited liveness is never fresh", starting, read(recording, RecorderLiveness::exited, 20s), unchanged, {}},
        // 5. Starting.
        {"starting without a status", starting, read(std::nullopt, dead, 20s), unchanged, {}},
        {"starting: a fresh status still starting", starting, freshRead(status(RecorderPhase::starting, 20s)),
         unchanged, {}},
        {"starting: a fresh recording status", starting, freshRead(recording),
         becomes(State::Active{sessionA, recording}), {}},
        {"starting: a fresh transcribing status", starting, freshRead(transcribing),
         becomes(State::Finishing{sessionA, transcribing}), {}},
        {"starting: a stale exit still ends it", starting, read(exitedStatus("complete", "requested"), dead, 60s),
         becomes(State::Idle{}), {finished(savedSummary)}},
        // 6. Active.
        {"active: a fresh paused status replaces the kept one", [] { return active(); },
         freshRead(status(RecorderPhase::paused, 20s)),
         becomes(State::Active{sessionA, status(RecorderPhase::paused, 20s)}), {}},
        {"active: a fresh postprocessing status", [] { return active(); },
         freshRead(status(RecorderPhase::postprocessing, 20s)),
         becomes(State::Finishing{sessionA, status(RecorderPhase::postprocessing, 20s)}), {}},
        {"active: a stale status", [] { return active(); }, read(recording, capturing, 30s), unchanged, {}},
        {"active: no status, recorder alive", [] { return active(); }, read(std::nullopt, capturing, 30s), unchanged,
         {}},
        {"active: dead with a recording status", [] { return active(); }, read(recording, dead, 21s),
         becomes(State::Failed{sessionA, unexpected}), {}},
        {"active: dead without a status", [] { return active(); }, read(std::nullopt, dead, 21s),
         becomes(State::Failed{sessionA, unexpected}), {}},
        {"active: dead with an exit reads the exit", [] { return active(); },
         read(exitedStatus("complete", "requested"), dead, 21s), becomes(State::Idle{}), {finished(savedSummary)}},
        // 7. Finishing.
        {"finishing: a fresh postprocessing status", [] { return finishing(); },
         freshRead(status(RecorderPhase::postprocessing, 20s)),
         becomes(State::Finishing{sessionA, status(RecorderPhase::postprocessing, 20s)}), {}},
        {"finishing: a fresh recording status goes back to active", [] { return finishing(); },
         freshRead(recording), becomes(State::Active{sessionA, recording}), {}},
        {"finishing: stale, recorder alive", [] { return finishing(); }, read(transcribing, capturing, 40s),
         unchanged, {}},
        {"finishing: dead, reference 9 s old", [] { return finishing(); },
         read(status(RecorderPhase::postprocessing, 20s), dead, 29s), unchanged, {}},
        {"finishing: dead, reference 10 s old", [] { return finishing(); },
         read(status(RecorderPhase::postprocessing, 20s), dead, 30s), becomes(State::Idle{}),
         {finished(labellingStoppedText)}},
        {"finishing: dead, no status, the kept one was transcribing 10 s ago", [] { return finishing(); },
         read(std::nullopt, dead, 15s), becomes(State::Idle{}), {finished(savingStoppedText)}},
        {"finishing: dead, no status, the kept one 9 s old", [] { return finishing(); },
         read(std::nullopt, dead, 14s), unchanged, {}},
        {"finishing: dead, transcribing status 10 s old", [] { return finishing(RecorderPhase::postprocessing); },
         read(status(RecorderPhase::transcribing, 20s), dead, 30s), becomes(State::Idle{}),
         {finished(savingStoppedText)}},
        {"finishing: an exit", [] { return finishing(); }, read(exitedStatus("complete", "requested"), dead, 20s),
         becomes(State::Idle{}), {finished(savedSummary)}},
        // 8. Failed with a session.
        {"failed: no status", failedWithSession, read(std::nullopt, dead, 20s), unchanged, {}},
        {"failed: a stale status", failedWithSession, read(recording, capturing, 30s), unchanged, {}},
        {"failed: a fresh status still starting", failedWithSession, freshRead(status(RecorderPhase::starting, 20s)),
         unchanged, {}},
        {"failed: a fresh recording status brings it back", failedWithSession, freshRead(recording),
         becomes(State::Active{sessionA, recording}), {}},
        {"failed: a fresh transcribing status", failedWithSession, freshRead(transcribing),
         becomes(State::Finishing{sessionA, transcribing}), {}},
        {"failed: exit of a failed archive", failedWithSession, freshRead(exitedStatus("failed", "requested")),
         unchanged, {}},
        {"failed: exit of a failed start", failedWithSession, freshRead(exitedStatus("complete", "startFailed")),
         unchanged, {}},
        {"failed: a complete exit", failedWithSession, freshRead(exitedStatus("complete", "requested")),
         becomes(State::Idle{}), {finished(savedSummary)}},
        {"failed: an interrupted exit", failedWithSession, freshRead(exitedStatus("interrupted", "interrupted")),
         unchanged, {}},
    });
}

TEST(MeetingReducer, FinishingWithNothingKeptSaysLabellingStoppedForTheMeeting) {
    // The state is handed to the constructor because finishing() would leave a status behind. With
    // no status to measure from there is no 10 s wait, so a dead read at 0 s ends the meeting at
    // once, and the text falls back to "the meeting" for want of a name.
    MeetingReducer reducer(State::Finishing{sessionA, std::nullopt}, std::nullopt);
    EXPECT_EQ(reducer.reduce(read(std::nullopt, RecorderLiveness::dead, 0s)),
              (Effects{finished(
                  "Saved the meeting. Speaker labelling stopped; Murmel will retry it, or use Label Speakers in "
                  "Meetings.")}));
    EXPECT_EQ(reducer.state(), State{State::Idle{}});
}

TEST(MeetingReducer, OnlyAcceptedStatusesRenameTheMeeting) {
    MeetingReducer reducer = starting();
    // Fresh, but of another session, so it is refused as a whole, name included.
    reducer.reduce(freshRead(status(RecorderPhase::recording, 20s, sessionB, "Another meeting")));
    EXPECT_EQ(reducer.meetingName(), "Weekly sync");
    // A stale status changes no state but its name is taken.
    reducer.reduce(read(status(RecorderPhase::starting, 0s, sessionA, "Renamed"), RecorderLiveness::maintenance, 20s));
    EXPECT_EQ(reducer.state(), startingState());
    EXPECT_EQ(reducer.meetingName(), "Renamed");
    // The name of the last status is the one the vanished meeting is saved under.
    reducer.reduce(freshRead(status(RecorderPhase::transcribing, 20s, sessionA, "Final name")));
    // The kept status was written at 20 s and is 20 s old at this read, past the 10 s wait. Its
    // transcribing phase selects the text about recovery.
    EXPECT_EQ(reducer.reduce(read(std::nullopt, RecorderLiveness::dead, 40s)),
              (Effects{finished("Murmel stopped while saving Final name. Recover it from Meetings.")}));
}

// An interrupted exit is judged by how far the meeting had come. While starting or active it
// becomes a failure that keeps the session; while finishing it ends in Idle with the text for the
// kept phase. A failed archive or a failed start gives a failure without a session.
TEST(MeetingReducer, ExitsEndTheMeetingByWhatTheyReport) {
    const auto partialExit = exitedStatus("complete", "requested", "partial");
    // Succeeded and partial labelling both set speakersReady and add OfferNaming after Finished,
    // whereas failed, skipped and running do neither. An exited status without an exit record is
    // treated as a plain save.
    check({
        {"interrupted while starting", starting, freshRead(exitedStatus("interrupted", "interrupted")),
         becomes(State::Failed{sessionA, unexpected}), {}},
        {"interrupted while active", [] { return active(); }, freshRead(exitedStatus("interrupted", "interrupted")),
         becomes(State::Failed{sessionA, unexpected}), {}},
        {"interrupted while finishing a transcription", [] { return finishing(); },
         freshRead(exitedStatus("interrupted", "interrupted")), becomes(State::Idle{}),
         {finished(savingStoppedText)}},
        {"interrupted while post-processing", [] { return finishing(RecorderPhase::postprocessing); },
         freshRead(exitedStatus("interrupted", "interrupted")), becomes(State::Idle{}),
         {finished(labellingStoppedText)}},
        {"start failed while active", [] { return active(); }, freshRead(exitedStatus("failed", "startFailed")),
         becomes(State::Failed{std::nullopt, beforeStart}), {}},
        {"a failed archive while starting", starting, freshRead(exitedStatus("failed", "requested")),
         becomes(State::Failed{std::nullopt, beforeStart}), {}},
        {"succeeded labelling", [] { return active(); },
         freshRead(exitedStatus("complete", "requested", "succeeded")), becomes(State::Idle{}),
         {finished(savedSummary + " Speakers labelled.", true), MeetingEffect::OfferNaming{sessionA, "Weekly sync"}}},
        {"partial labelling", [] { return active(); }, freshRead(partialExit), becomes(State::Idle{}),
         {finished(savedSummary + " Speaker labelling did not finish.", true),
          MeetingEffect::OfferNaming{sessionA, "Weekly sync"}}},
        {"failed labelling", [] { return active(); }, freshRead(exitedStatus("complete", "requested", "failed")),
         becomes(State::Idle{}), {finished(savedSummary + " Speaker labelling did not finish.")}},
        {"skipped labelling", [] { return active(); }, freshRead(exitedStatus("complete", "requested", "skipped")),
         becomes(State::Idle{}), {finished(savedSummary + " Speaker labelling did not finish.")}},
        {"labelling still running", [] { return active(); },
         freshRead(exitedStatus("complete", "requested", "running")), becomes(State::Idle{}),
         {finished(savedSummary + " Speaker labelling did not finish.")}},
        {"no exit record", [] { return active(); }, freshRead(status(RecorderPhase::exited)), becomes(State::Idle{}),
         {finished(savedSummary)}},
    });
}

TEST(MeetingReducer, AFailedStartNamesItsMessageAndIgnoresLaterStatuses) {
    MeetingReducer reducer = active();
    auto failedStart = exitedStatus("failed", "startFailed");
    // The message from the exit record takes the place of the beforeStart text.
    failedStart.exit->message = "The microphone is in use.";
    EXPECT_EQ(reducer.reduce(freshRead(failedStart)), Effects{});
    const State failed = State::Failed{std::nullopt, "The microphone is in use."};
    EXPECT_EQ(reducer.state(), failed);
    // The failure holds no session, so even a fresh recording status of sessionA is ignored. A
    // failure that had kept its session would go back to Active here.
    EXPECT_EQ(reducer.reduce(freshRead(status(RecorderPhase::recording, 20s))), Effects{});
    EXPECT_EQ(reducer.reduce(freshRead(exitedStatus("complete", "requested"))), Effects{});
    EXPECT_EQ(reducer.state(), failed);
    reducer.reduce(MeetingEvent::DismissFailure{});
    EXPECT_EQ(reducer.state(), State{State::Idle{}});
}

// After a stop while starting, the outcome depends on what was recorded: 0.5 s ends quietly, and 1
// s is saved as 0:00:01. A failed start is quiet even with 100 s on its status, and a child's exit
// is quiet without showing its log tail. The quiet cases end in Idle and not in a failure, so
// there is nothing to dismiss.
TEST(MeetingReducer, AStopWhileStartingEndsQuietlyWhenNothingWasRecorded) {
    auto halfSecond = status(RecorderPhase::exited);
    halfSecond.recordedSeconds = 0.5;
    auto failedAfterAudio = exitedStatus("failed", "startFailed");
    failedAfterAudio.recordedSeconds = 100;
    auto recorded = exitedStatus("complete", "requested");
    recorded.recordedSeconds = 1;
    const Effects quiet{MeetingEffect::Announce{stoppedBeforeItStarted}};
    check({
        {"0.5 s and no exit", stoppedWhileStarting, freshRead(halfSecond), becomes(State::Idle{}), quiet},
        {"a failed start", stoppedWhileStarting, freshRead(failedAfterAudio), becomes(State::Idle{}), quiet},
        {"the child's exit", stoppedWhileStarting, MeetingEvent::ChildExited{0, std::string("boom"), at(1s)},
         becomes(State::Idle{}), quiet},
        {"1 s recorded is a meeting", stoppedWhileStarting, freshRead(recorded), becomes(State::Idle{}),
         {finished("Saved Weekly sync (0:00:01).")}},
    });
}

TEST(MeetingReducer, TicksWarnOnceAfterFiveSecondsAndGiveUpAtTwoMinutes) {
    MeetingReducer reducer = starting();
    // The launch's time is not the start's: the limits count from the request.
    reducer.reduce(MeetingEvent::Launched{4242, at(100s)});
    // The launch only fills in the last field. Had it moved the start to 100 s, the tick at 5 s
    // below would give no hint.
    EXPECT_EQ(reducer.state(), (State{State::Starting{sessionA, t0, 4242}}));
    EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(4'900ms)}), Effects{});
    // The limit is inclusive: nothing at 4.9 s, the hint at exactly 5 s. A flag then keeps it from
    // coming again at 6 s, although the condition still holds.
    EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(5s)}),
              Effects{MeetingEffect::Announce{"Waiting for permission\u2026"}});
    EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(6s)}), Effects{});
    EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(119'999ms)}), Effects{});
    // Also inclusive: 119.999 s is silent and 120 s gives up. The failure keeps the session, so a
    // recorder that comes up late can still be taken back through a fresh status.
    EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(120s)}), Effects{MeetingEffect::TerminateChild{sessionA}});
    EXPECT_EQ(reducer.state(),
              (State{State::Failed{sessionA, "The recorder did not start within 2 minutes. Details: "
                                             "~/.local/state/Auren/Logs/recorder-" +
                                                 sessionA + ".log"}}));
    // The state is now Failed, so the time limit is not applied a second time and the child is not
    // terminated again.
    EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(200s)}), Effects{});

    // A new start shows the hint again; the folder given is the one named.
    MeetingReducer elsewhere("/srv/state/Auren/Logs");
    elsewhere.reduce(MeetingEvent::StartRequested{settings(), sessionB, t0});
    // The first tick arrives after both limits have passed. Only the termination is emitted, so
    // giving up takes precedence over the hint.
    EXPECT_EQ(elsewhere.reduce(MeetingEvent::Tick{at(121s)}), Effects{MeetingEffect::TerminateChild{sessionB}});
    EXPECT_EQ(elsewhere.state().as<State::Failed>()->message,
              "The recorder did not start within 2 minutes. Details: /srv/state/Auren/Logs/recorder-" + sessionB +
                  ".log");
    // A start is accepted straight from the failure. Its request is dated 200 s, which puts the
    // next tick exactly 5 s in.
    elsewhere.reduce(MeetingEvent::StartRequested{settings(), sessionA, at(200s)});
    EXPECT_EQ(elsewhere.reduce(MeetingEvent::Tick{at(205s)}).size(), 1u);
}

TEST(MeetingReducer, AfterAStopWhileStartingTicksDoNothing) {
    MeetingReducer reducer = stoppedWhileStarting();
    EXPECT_TRUE(reducer.stopRequested());
    EXPECT_TRUE(reducer.stoppedWhileStarting());
    // The stop has already asked for the child's termination, so neither the hint at 5 s nor the
    // limit at 120 s applies any more. The reducer stays in Starting, even at 600 s, until another
    // event ends it.
    for (auto offset : {5s, 60s, 120s, 600s}) EXPECT_EQ(reducer.reduce(MeetingEvent::Tick{at(offset)}), Effects{});
    EXPECT_EQ(reducer.state(), startingState());
}

// The log tail becomes the failure message once whitespace is trimmed from both ends, including
// tabs, carriage returns and line feeds. With no tail, or one of whitespace alone, the fixed
// beforeStart text is used. The session is kept in each case.
TEST(MeetingReducer, AChildThatExitsWhileStartingLeavesItsLogTail) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, beforeStart},
        {std::string(""), beforeStart},
        {std::string(" \n "), beforeStart},
        {std::string(" boom\n"), "boom"},
        {std::string("\tcannot open the microphone: busy \r\n"), "cannot open the microphone: busy"},
    };
    for (const auto& [tail, message] : cases) {
        SCOPED_TRACE(tail.value_or("(none)"));
        MeetingReducer reducer = starting();
        EXPECT_EQ(reducer.reduce(MeetingEvent::ChildExited{1, tail, at(2s)}), Effects{});
        EXPECT_EQ(reducer.state(), (State{State::Failed{sessionA, message}}));
    }
}

// A request that the state does not allow is dropped without any effect, except a start, which is
// answered with an announcement that says why it was refused.
TEST(MeetingReducer, EventsOutsideStatusReadsDoWhatTheirStateAllows) {
    const auto already = Effects{MeetingEffect::Announce{"A meeting is already recording."}};
    const auto stillSaving =
        Effects{MeetingEffect::Announce{"The last meeting is still being saved. Start the next one when it finishes."}};
    // Dated 50 s, so the new Starting state must take its time from this request; a leftover t0
    // would not equal startingB.
    const MeetingEvent startB = MeetingEvent::StartRequested{settings("Next"), sessionB, at(50s)};
    const Effects launchB{MeetingEffect::Launch{settings("Next"), sessionB}};
    const State startingB = State::Starting{sessionB, at(50s), std::nullopt};
    // A recorder that reports stopping is still in the Active state, yet a confirmed stop has to
    // send nothing to it.
    const auto stopping = [] { return active(RecorderPhase::stopping); };
    // An active recorder is stopped by a control command. In Starting the same event terminates
    // the child instead and announces that a permission prompt may hold it up.
    const Effects stopSentEffects{MeetingEffect::Send{ControlCommand::stop, std::nullopt, sessionA}};
    // Its own session has to match the one named in the Reattached event; the row that pairs it
    // with sessionA is refused.
    const auto recordingAgain = status(RecorderPhase::recording, 0s, sessionB, "Adopted");
    // Adoption is accepted from Idle or a failure but not while active, and the phase picks the
    // state: recording gives Active, postprocessing gives Finishing, and exited is refused. A
    // child's exit ends a finishing meeting without the 10 s wait: it comes at 2 s here, before
    // the kept status's date of 5 s, and still takes effect at once.
    check({
        {"start from idle", idle, startB, becomes(startingB), launchB},
        {"start from a failure", failedWithSession, startB, becomes(startingB), launchB},
        {"start while starting", starting, startB, unchanged, already},
        {"start while active", [] { return active(); }, startB, unchanged, already},
        {"start while finishing", [] { return finishing(); }, startB, unchanged, stillSaving},
        {"launched outside starting", [] { return active(); }, MeetingEvent::Launched{7, at(1s)}, unchanged, {}},
        {"launch failed", starting, MeetingEvent::LaunchFailed{"No recorder."},
         becomes(State::Failed{std::nullopt, "No recorder."}), {}},
        {"launch failed outside starting", [] { return active(); }, MeetingEvent::LaunchFailed{"No recorder."},
         unchanged, {}},
        {"child exited while active", [] { return active(); }, MeetingEvent::ChildExited{9, std::nullopt, at(2s)},
         becomes(State::Failed{sessionA, unexpected}), {}},
        {"child exited while transcribing", [] { return finishing(); },
         MeetingEvent::ChildExited{0, std::nullopt, at(2s)}, becomes(State::Idle{}), {finished(savingStoppedText)}},
        {"child exited while post-processing", [] { return finishing(RecorderPhase::postprocessing); },
         MeetingEvent::ChildExited{0, std::nullopt, at(2s)}, becomes(State::Idle{}),
         {finished(labellingStoppedText)}},
        {"child exited when idle", idle, MeetingEvent::ChildExited{0, std::nullopt, at(2s)}, unchanged, {}},
        {"child exited after a failure", failedWithSession, MeetingEvent::ChildExited{0, std::nullopt, at(2s)},
         unchanged, {}},
        {"tick while active", [] { return active(); }, MeetingEvent::Tick{at(500s)}, unchanged, {}},
        {"marker", [] { return active(RecorderPhase::paused); }, MeetingEvent::MarkerRequested{std::string("Q&A")},
         unchanged, {MeetingEffect::Send{ControlCommand::marker, std::string("Q&A"), sessionA}}},
        {"pause", [] { return active(); }, MeetingEvent::PauseRequested{}, unchanged,
         {MeetingEffect::Send{ControlCommand::pause, std::nullopt, sessionA}}},
        {"resume", [] { return active(); }, MeetingEvent::ResumeRequested{}, unchanged,
         {MeetingEffect::Send{ControlCommand::resume, std::nullopt, sessionA}}},
        {"pause after the stop", stopSent, MeetingEvent::PauseRequested{}, unchanged, {}},
        {"marker while starting", starting, MeetingEvent::MarkerRequested{std::nullopt}, unchanged, {}},
        {"resume while finishing", [] { return finishing(); }, MeetingEvent::ResumeRequested{}, unchanged, {}},
        {"stop while starting", starting, MeetingEvent::StopConfirmed{}, unchanged,
         {MeetingEffect::TerminateChild{sessionA},
          MeetingEffect::Announce{"Stopping. If the system is asking for permission, the recorder stops once you "
                                  "answer the prompt."}}},
        {"stop while active", [] { return active(); }, MeetingEvent::StopConfirmed{}, unchanged, stopSentEffects},
        {"a second stop", stopSent, MeetingEvent::StopConfirmed{}, unchanged, {}},
        {"a second stop while starting", stoppedWhileStarting, MeetingEvent::StopConfirmed{}, unchanged, {}},
        {"stop while the recorder stops", stopping, MeetingEvent::StopConfirmed{}, unchanged, {}},
        {"stop while finishing", [] { return finishing(); }, MeetingEvent::StopConfirmed{}, unchanged, {}},
        {"stop when idle", idle, MeetingEvent::StopConfirmed{}, unchanged, {}},
        {"dismiss a failure", failedWithSession, MeetingEvent::DismissFailure{}, becomes(State::Idle{}), {}},
        {"dismiss outside a failure", [] { return active(); }, MeetingEvent::DismissFailure{}, unchanged, {}},
        {"adopt a recording", idle, MeetingEvent::Reattached{sessionB, recordingAgain},
         becomes(State::Active{sessionB, recordingAgain}), {}},
        {"adopt after a failure", failedWithoutSession, MeetingEvent::Reattached{sessionB, recordingAgain},
         becomes(State::Active{sessionB, recordingAgain}), {}},
        {"adopt a transcription", idle,
         MeetingEvent::Reattached{sessionB, status(RecorderPhase::postprocessing, 0s, sessionB)},
         becomes(State::Finishing{sessionB, status(RecorderPhase::postprocessing, 0s, sessionB)}), {}},
        {"adopt an exited recorder", idle,
         MeetingEvent::Reattached{sessionB, status(RecorderPhase::exited, 0s, sessionB)}, unchanged, {}},
        {"adopt another session's status", idle, MeetingEvent::Reattached{sessionA, recordingAgain}, unchanged, {}},
        {"adopt while active", [] { return active(); }, MeetingEvent::Reattached{sessionB, recordingAgain},
         unchanged, {}},
    });
}

TEST(MeetingReducer, AStopLeavesTheFlagsAsTheStateAllows) {
    MeetingReducer stopping = active(RecorderPhase::stopping);
    // The recorder is already stopping, so the event is ignored entirely and must not leave
    // stopRequested set.
    stopping.reduce(MeetingEvent::StopConfirmed{});
    EXPECT_FALSE(stopping.stopRequested());

    // Only a stop confirmed in Starting sets stoppedWhileStarting; one sent to an active recorder
    // sets stopRequested alone.
    MeetingReducer sent = stopSent();
    EXPECT_TRUE(sent.stopRequested());
    EXPECT_FALSE(sent.stoppedWhileStarting());

    // Adoption and a new start clear all three flags.
    MeetingReducer adopted = stoppedWhileStarting();
    // Takes the reducer out of Starting so that the adoption on the next line is accepted. The new
    // meeting name further down proves that it was.
    adopted.reduce(MeetingEvent::LaunchFailed{"No recorder."});
    adopted.reduce(MeetingEvent::Reattached{sessionB, status(RecorderPhase::recording, 0s, sessionB, "Adopted")});
    EXPECT_FALSE(adopted.stopRequested());
    EXPECT_FALSE(adopted.stoppedWhileStarting());
    EXPECT_EQ(adopted.meetingName(), "Adopted");

    MeetingReducer restarted = stoppedWhileStarting();
    // Ends the stopped start, because a new start is refused while the reducer is still in
    // Starting.
    restarted.reduce(MeetingEvent::ChildExited{0, std::nullopt, at(1s)});
    restarted.reduce(MeetingEvent::StartRequested{settings("Again"), sessionB, at(10s)});
    EXPECT_FALSE(restarted.stopRequested());
    EXPECT_FALSE(restarted.stoppedWhileStarting());
    EXPECT_EQ(restarted.meetingName(), "Again");
    // Five seconds after the new request at 10 s. A stoppedWhileStarting flag left over from the
    // first start would silence this tick.
    EXPECT_EQ(restarted.reduce(MeetingEvent::Tick{at(15s)}),
              Effects{MeetingEffect::Announce{"Waiting for permission\u2026"}});
}

// The review belongs to sessionB while the reducer follows sessionA or nothing, so opening the
// review of one meeting must not disturb another that is in progress.
TEST(MeetingReducer, OpeningAReviewClearsItsNamingOfferInEveryState) {
    const std::vector<std::function<MeetingReducer()>> makers = {
        idle, starting, [] { return active(); }, [] { return finishing(); }, failedWithSession, failedWithoutSession};
    for (const auto& make : makers) {
        MeetingReducer reducer = make();
        const MeetingReducer before = reducer;
        EXPECT_EQ(reducer.reduce(MeetingEvent::ReviewOpened{sessionB}),
                  Effects{MeetingEffect::ClearNamingOffer{sessionB}});
        // Compares whole reducers and not just their states, which is stricter than the table
        // checker.
        EXPECT_EQ(reducer, before);
    }
}

// The summary is put together in a fixed order: name and length, the reason for stopping, what the
// archive lacks, then labelling. A part with nothing to say is left out, as with the reasons
// requested, signal and duration.
TEST(MeetingReducer, SummaryTellsHowTheMeetingWasSaved) {
    auto disk = exitedStatus("complete", "diskLow", "succeeded");
    // 3725 s is 1 h (3600), 2 min (120) and 5 s, shown as 1:02:05: hours are not padded, minutes
    // and seconds are.
    disk.recordedSeconds = 3725;
    auto fromElapsed = status(RecorderPhase::exited);
    // With zero recorded seconds the length falls back to the elapsed 42 s.
    fromElapsed.recordedSeconds = 0;
    fromElapsed.elapsedSeconds = 42;
    auto incomplete = exitedStatus("incomplete", "requested");
    auto incompleteWithMessage = exitedStatus("incomplete", "requested");
    // Given without a full stop, which the summary adds. When there is no message, "unknown error"
    // takes its place.
    incompleteWithMessage.exit->message = "the disk failed";
    auto labelled = exitedStatus("transcriptionIncomplete", "sleepTimeout", "partial");
    // A message from postprocessing replaces the standard sentence, for partial labelling here and
    // for succeeded labelling below. Without it, partial would read "Speaker labelling did not
    // finish."
    labelled.exit->postprocessingMessage = "Speakers labelled on one track.";
    auto succeededWithMessage = exitedStatus("audioOnly", "pauseTimeout", "succeeded");
    succeededWithMessage.exit->postprocessingMessage = "4 speakers labelled.";
    const std::vector<std::pair<RecorderStatus, std::string>> cases = {
        {disk,
         "Saved Weekly sync (1:02:05). It stopped because free disk space fell below 500 MB. Speakers labelled."},
        {fromElapsed, "Saved Weekly sync (0:00:42)."},
        {incomplete, "Saved Weekly sync (0:00:30). The recording ended with an error: unknown error."},
        {incompleteWithMessage, "Saved Weekly sync (0:00:30). The recording ended with an error: the disk failed."},
        {labelled,
         "Saved Weekly sync (0:00:30). It ended where the computer went to sleep for 15 minutes or more. Part of the "
         "transcript is missing; transcribe the saved audio again later. Speakers labelled on one track."},
        {succeededWithMessage,
         "Saved Weekly sync (0:00:30). It ended after staying paused for 6 hours. No transcript was made. 4 speakers "
         "labelled."},
        {exitedStatus("complete", "captureFailed"),
         "Saved Weekly sync (0:00:30). It ended after audio stayed unavailable for 10 minutes."},
        {exitedStatus("complete", "signal"), "Saved Weekly sync (0:00:30)."},
        {exitedStatus("failed", "duration"), "Saved Weekly sync (0:00:30)."},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(MeetingReducer::summary(value), text);
}

// The home folder is shortened to ~ only where it ends at a path separator or at the end of the
// path. A folder next to it whose name merely begins with the same letters stays as it is. A
// trailing slash on the home folder makes no difference, and a home of "/" shortens nothing, since
// otherwise every absolute path would match.
TEST(MeetingReducer, TheLogFolderIsNamedFromHome) {
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"/home/ana/.local/state/Auren/Logs", "/home/ana", "~/.local/state/Auren/Logs"},
        {"/home/ana/.local/state/Auren/Logs", "/home/ana/", "~/.local/state/Auren/Logs"},
        {"/home/ana", "/home/ana", "~"},
        {"/home/anabel/state/Auren/Logs", "/home/ana", "/home/anabel/state/Auren/Logs"},
        {"/var/state/Auren/Logs", "/home/ana", "/var/state/Auren/Logs"},
        {"/state/Auren/Logs", "/", "/state/Auren/Logs"},
        {"/state/Auren/Logs", "", "/state/Auren/Logs"},
    };
    for (const auto& [logs, home, text] : cases) EXPECT_EQ(MeetingReducer::logFolderText(logs, home), text);
}

}  // namespace MeetingReducerTests
}  // namespace auren
