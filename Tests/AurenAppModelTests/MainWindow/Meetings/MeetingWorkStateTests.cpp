/*
 * Checks two answers that MeetingWorkState gives: whether anything under way may still change the
 * meeting list, and which single text a meeting shows for its work. The first combines the work
 * recorded in the state with what the session rows report about their recorders and jobs. The
 * second looks the meeting up and takes the first source that has something to say.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace MeetingWorkStateTests {

// The ID matches the S1 under which the tests file their work, so a row made here is found in
// those entries.
SessionSummary row(RecorderLiveness liveness, std::optional<std::string> job = std::nullopt) {
    SessionSummary made;
    made.id = "S1";
    made.state = SessionState::complete;
    made.liveness = liveness;
    made.jobInProgress = std::move(job);
    return made;
}

TEST(MeetingWorkState, WorkThatMayStillChangeTheListKeepsItReading) {
    struct Case {
        std::string name;
        MeetingWorkState work;
        std::vector<SessionSummary> sessions;
        bool working;
    };
    MeetingWorkState idle;
    MeetingWorkState failed;
    failed.meetingState = MeetingState::Failed{std::string("S1"), "The microphone is gone."};
    MeetingWorkState starting;
    starting.meetingState = MeetingState::Starting{"S1", {}, std::nullopt};
    MeetingWorkState finishing;
    finishing.meetingState = MeetingState::Finishing{"S1", std::nullopt};
    MeetingWorkState running;
    running.running = {{"S1", "Deleting audio\u2026"}};
    MeetingWorkState deep;
    deep.deepRunning = "S1";
    MeetingWorkState summary;
    summary.summarizing = "S1";
    // A text in deepStates alone does not count as work, so a queued transcript does not keep the
    // list reading; deepRunning does.
    MeetingWorkState queuedOnly;
    queuedOnly.deepStates = {{"S1", "Queued"}};
    // In the rows with the idle work state the session alone decides. An exited recorder counts as
    // work once a job is named, and a dead recorder does not count.
    const std::vector<Case> cases{
        {"nothing", idle, {row(RecorderLiveness::exited)}, false},
        {"a failed start", failed, {}, false},
        {"a recording starting", starting, {}, true},
        {"a recording finishing", finishing, {}, true},
        {"an operation of the app", running, {}, true},
        {"a final transcript", deep, {}, true},
        {"a queued final transcript alone", queuedOnly, {}, false},
        {"a summary", summary, {}, true},
        {"a job lock held elsewhere", idle, {row(RecorderLiveness::exited, "deepTranscription")}, true},
        {"a capturing recorder", idle, {row(RecorderLiveness::capturing)}, true},
        {"a processing recorder", idle, {row(RecorderLiveness::processing)}, true},
        {"maintenance", idle, {row(RecorderLiveness::maintenance)}, true},
        {"a dead recorder", idle, {row(RecorderLiveness::dead)}, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.work.somethingIsWorking(test.sessions), test.working) << test.name;
    }
}

TEST(MeetingWorkState, TheWorkShownIsTheFirstThatApplies) {
    const SessionSummary meeting = row(RecorderLiveness::exited);
    // Sources are added from the lowest rank to the highest and none is taken away, so every new
    // answer shows the newcomer winning over those before it: echo state, summary, final
    // transcript state, running operation, progress.
    MeetingWorkState work;
    work.echoStates = {{"S1", "Echo removal queued"}};
    EXPECT_EQ(work.working(meeting), "Echo removal queued");
    work.summarizing = "S1";
    EXPECT_EQ(work.working(meeting), "Writing summary\u2026");
    work.deepStates = {{"S1", "Final transcript queued"}};
    EXPECT_EQ(work.working(meeting), "Final transcript queued");
    work.running = {{"S1", "Deleting audio\u2026"}};
    EXPECT_EQ(work.working(meeting), "Deleting audio\u2026");
    PostProcessingProgress progress;
    progress.stage = PostProcessingStage::transcript;
    work.progress = {{"S1", progress}};
    const auto shown = work.working(meeting);
    ASSERT_TRUE(shown);
    // The wording for progress is left open here. It has to end in an ellipsis and differ from the
    // text of the running operation, which shows that progress took over.
    EXPECT_TRUE(shown->ends_with("\u2026"));
    EXPECT_NE(*shown, "Deleting audio\u2026");
    // The work still holds entries for S1, yet a summary without that ID gets no text, since the
    // lookup goes by meeting.
    EXPECT_EQ(work.working(SessionSummary{}), std::nullopt);
}

}  // namespace MeetingWorkStateTests
}  // namespace auren
