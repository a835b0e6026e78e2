/*
 * Checks how a live track ends: by a finish that runs out of time, by a normal finish over several
 * sessions, and by cancelling. Fake speech sessions can hold an append, hang in finish or fail,
 * and the tests wait for such a state before they stop the track. Segment times are relative to
 * their session, so the expected values are the start of the session's audio plus the segment's
 * own time. A track that lost speech reports the time it is behind from, both in its result and in
 * its journal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "LiveTrackTestSupport.hpp"

namespace auren {
namespace LiveTrackFinishingTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

TEST(LiveTrackFinishing, ALoopThatDoesNotDrainIsCancelledAndTheTrackIsBehindFromWhatWasFed) {
    LiveTrackFixture fixture;
    fixture.factory.configure = [](FakeSpeechSession& session) {
        // Appends count from 0, so the first piece goes through and the second stays at the closed
        // door.
        session.holdAppendFrom = 1;
        session.appendDoor.close();
        session.finishHangs = true;
    };
    auto parameters = fixture.parameters();
    // The second value is the time allowed for stopping. It is short here because the session will
    // not end by itself and the test has to sit it out.
    parameters.timeouts = StopTimeouts{5000ms, 100ms, 0};
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    track->push(silence(20, 0.5), 0);
    track->push(silence(20.5, 0.5), 0);  // its append never returns
    // Without this wait finish could start before the second append is stuck, and the session
    // might not exist yet for the say() below.
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) && fixture.factory.session(0)->appendDoor.holding(); }));
    fixture.factory.session(0)->say(segment("F", 0, 0.5, "running"), true);

    LogCapture log;
    const auto result = track->finish();

    EXPECT_TRUE(log.contains("Live mic transcription did not drain in time; cancelled"));
    // The first piece covers 20 to 20.5 s and the second never got through, so the track is behind
    // from 20.5, which is also where segment F ends.
    EXPECT_EQ(result.behindFrom, 20.5);
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"20.5", "speechTimedOut"}}));
    // The session that could not finish keeps what it finalized while running.
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_EQ(result.segments[0].id, "F");
    EXPECT_EQ(result.segments[0].start, 20.0);
    EXPECT_GE(fixture.factory.session(0)->cancels(), 1);
    EXPECT_TRUE(fixture.messages.all().empty());
}

TEST(LiveTrackFinishing, TheStopDeadlineIsSetOnTheEnvironmentsBootClock) {
    // A boot clock two hours behind puts the deadline of an hour's budget in
    // the past: the session whose finish never returns is given up at once,
    // where the host's clock would wait out the hour.
    SystemEnv env;
    // Two hours back plus a budget of one hour gives a deadline one hour ago.
    env.bootNow = [] { return BootClock::now() - 2h; };
    LiveTrackFixture fixture;
    fixture.factory.configure = [](FakeSpeechSession& session) { session.finishHangs = true; };
    auto parameters = fixture.parameters();
    parameters.timeouts = StopTimeouts{5000ms, 1h, 0};
    parameters.env = env;
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    track->push(silence(3, 0.5), 0);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) && !fixture.factory.session(0)->appended().empty(); }));

    const auto result = track->finish();

    // Nothing was finalized, so the track is behind from 3.0, where its audio began, and not from
    // 3.5, where it ended.
    EXPECT_EQ(result.behindFrom, 3.0);
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"3.0", "speechTimedOut"}}));
    EXPECT_GE(fixture.factory.session(0)->cancels(), 1);
}

TEST(LiveTrackFinishing, TheResultIsSortedAcrossSessionsAndTakesWhatFinishReturned) {
    LiveTrackFixture fixture;
    std::atomic<int> made{0};
    // The results are dealt out by order of creation, so the sessions must be made in the order 0,
    // 1, 2. The waits before and after the pushes also make sure that a session exists before it
    // is used.
    fixture.factory.configure = [&](FakeSpeechSession& session) {
        switch (made++) {
            case 0: session.finishResult = {segment("A", 5, 6), segment("B", 2, 3)}; break;
            case 1: session.finishResult = {segment("C", 0, 1)}; break;
            case 2: session.finishError = "The recognizer stopped."; break;
            default: break;
        }
    };
    auto track = fixture.make();
    track->push(silence(0, 0.5), 0);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) != nullptr; }));
    // Session 0 later returns A and B from finish, and that list replaces what it finalized while
    // running, so R is missing from the result.
    fixture.factory.session(0)->say(segment("R", 0, 1, "running, replaced"), true);
    track->push(silence(2, 0.5), 1);  // C lands at 2.0, beside B
    track->push(silence(4, 0.5), 2);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(2) && !fixture.factory.session(2)->appended().empty(); }));
    // Session 2 starts at 4 s, so D runs from 4.5 to 5.0. Its finish fails and returns no list,
    // which is why D is kept from the running session.
    fixture.factory.session(2)->say(segment("D", 0.5, 1), true);
    track->prepareSession(3, 30);  // never gets audio
    const auto result = track->finish();

    // B (0 + 2) and C (2 + 0) both start at 2.0, and the tie keeps the order of their sessions. A
    // comes last although its session was the first.
    EXPECT_EQ(idsOf(result.segments), (std::vector<std::string>{"B", "C", "D", "A"}));
    EXPECT_EQ(startsOf(result.segments), (std::vector<double>{2.0, 2.0, 4.5, 5.0}));
    for (const auto& s : result.segments) EXPECT_EQ(s.track, "mic");
    // The session whose finish failed puts the track behind from its last final.
    EXPECT_EQ(result.behindFrom, 5.0);
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"5.0", "speechTimedOut"}}));
    const auto unused = fixture.factory.session(3);
    ASSERT_NE(unused, nullptr);
    // A session without audio has nothing to finish, so it is cancelled and does not make the
    // track behind.
    EXPECT_EQ(unused->finishCalls(), 0);
    EXPECT_EQ(unused->cancels(), 1);
}

TEST(LiveTrackFinishing, CancellingStopsEverySessionAndRecordsNoBehind) {
    for (const bool throughFinish : {false, true}) {
        SCOPED_TRACE(throughFinish ? "finish with a stopped token" : "cancel");
        LiveTrackFixture fixture;
        fixture.factory.configure = [](FakeSpeechSession& session) {
            // Even the first append is held, so no audio counts as appended in this test.
            session.holdAppendFrom = 0;
            session.appendDoor.close();
            session.finishHangs = true;  // ends only when cancelled
        };
        auto track = fixture.make();
        track->push(silence(0, 0.5), 0);
        track->push(silence(0.5, 0.5), 0);
        ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) && fixture.factory.session(0)->appendDoor.holding(); }));
        fixture.factory.session(0)->say(segment("kept", 0, 0.2), true);
        if (throughFinish) {
            std::stop_source stop;
            // The stop is requested before finish is called, so finish must take the cancel path
            // from its start.
            stop.request_stop();
            const auto result = track->finish(stop.get_token());
            EXPECT_EQ(idsOf(result.segments), std::vector<std::string>{"kept"});
            EXPECT_EQ(result.behindFrom, std::nullopt);
        } else {
            track->cancel();
            // A second cancel must do no harm.
            track->cancel();
        }
        ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0)->cancels() >= 1; }));
        // Audio pushed after the end is dropped: the session's appended list is still empty below.
        track->push(silence(1, 0.5), 0);
        EXPECT_EQ(track->transcription(), TranscriptionState::live);
        EXPECT_TRUE(fixture.behind().empty());
        EXPECT_TRUE(fixture.messages.all().empty());
        // Cancelling gives up what is unfinished but keeps text that was already final.
        EXPECT_EQ(fixture.journaledIDs(), std::vector<std::string>{"kept"});
        EXPECT_EQ(fixture.factory.session(0)->appended().size(), 0u);
    }
}

}  // namespace LiveTrackFinishingTests
}  // namespace auren
