/*
 * Feeds a LiveTrack silent frames with chosen start times, lets fake speech sessions answer, and
 * checks what comes out: user messages, journal entries, the track's state and the result of
 * finish. A test sets up the fixture's factory before it makes the track, because sessions are
 * created later, by prepareSession or by the first frame of an epoch. Doors in the fixture hold an
 * append or a journal write in place, so that a full queue is reached by order of events and not
 * by timing. Session times count from the session's origin, while results and journal entries use
 * meeting time. The last test swaps the fakes for a real speech session.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"
#include "LiveTrackTestSupport.hpp"
#include "SpokenSegments.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LiveTrackTests {

using namespace auren::testsupport;

const std::string behindOnMic =
    "Transcription is behind on mic; recording continues and saved audio will be processed after stop.";

// Falling behind is reported once, at the start of the first refused frame: 140.1 is kept although
// the frames at 140.2 and 140.3 are refused too.
TEST(LiveTrack, AFullQueueFallsBehindOnceWhileCaptureGoesOn) {
    LiveTrackFixture fixture;
    // The closed door makes the very first append block, which keeps the track's loop from
    // draining the queue.
    fixture.factory.configure = [](FakeSpeechSession& session) {
        session.holdAppendFrom = 0;
        session.appendDoor.close();
    };
    auto track = fixture.make();

    track->push(silence(100, 0.1), 0);
    // The first frame must have left the queue before the next push. If it were still waiting, the
    // queue would not be empty and the 40 s frame would be the one refused.
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) && fixture.factory.session(0)->appendDoor.holding(); }));
    // The loop is busy with the first frame: an empty queue of 30 s takes a
    // 40 s frame, and refuses the next while that one waits.
    track->push(silence(100.1, 40), 0);
    EXPECT_EQ(track->transcription(), TranscriptionState::live);
    track->push(silence(140.1, 0.1), 0);
    track->push(silence(140.2, 0.1), 0);
    track->push(silence(140.3, 0.1), 0);
    EXPECT_EQ(track->transcription(), TranscriptionState::behind);

    // The held append has to return before the loop can end, so the door opens ahead of finish.
    fixture.factory.session(0)->appendDoor.open();
    const auto result = track->finish();

    EXPECT_EQ(fixture.messages.all(), std::vector<std::string>{behindOnMic});
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"140.1", "queueFull"}}));
    EXPECT_EQ(result.behindFrom, 140.1);
    // The queued 40 s were dropped with the rest; recording keeps them on disk.
    EXPECT_EQ(fixture.factory.session(0)->appended().size(), 1u);
    // A push after the stop is dropped without a word.
    track->push(silence(141, 0.1), 0);
    EXPECT_EQ(fixture.messages.all().size(), 1u);
}

// One pair of frames and what should become of the second. The expected values are in session
// time, except for bases.
struct ContinuityCase {
    const char* name;
    PCMFrame second;
    // When set, pushBoundary is called between the two frames.
    bool boundaryBefore = false;
    std::int64_t secondEpoch = 0;
    std::vector<double> bases;               // meeting time of each session's origin
    std::optional<double> secondFedAt;       // session time the second frame was fed at; none: skipped
    // Counted over all channels, so 0.5 s of 48 kHz stereo is 48000 samples.
    std::size_t secondSamples = 0;
};

// The second frame is expected at 10.0 + 0.5 = 10.5, and its start is compared with that. Small
// lateness is smoothed away, an overlap is cut off the front, and a long gap, a boundary or a new
// epoch opens another session.
TEST(LiveTrack, FramesAreRestampedTrimmedSkippedOrStartANewSession) {
    // The first frame of every case starts at 10.0 and lasts 0.5 s, in the
    // second frame's format.
    const std::vector<ContinuityCase> cases{
        {"0.049 s late: restamped", silence(10.549, 0.5), false, 0, {10.0}, 0.5, 8000},
        {"0.05 s late: fed as it came", silence(10.55, 0.5), false, 0, {10.0}, 10.55 - 10.0, 8000},
        {"gap of exactly 1.0 s: same session", silence(11.5, 0.5), false, 0, {10.0}, 1.5, 8000},
        {"gap of 1.5 s: new session", silence(12.0, 0.5), false, 0, {10.0, 12.0}, 0.0, 8000},
        {"48 kHz mono 0.1 s early", silence(10.4, 0.5, 48000), false, 0, {10.0}, 0.5, 24000 - 4800},
        {"48 kHz stereo 0.1 s early", silence(10.4, 0.5, 48000, 2), false, 0, {10.0}, 0.5, 48000 - 9600},
        {"wholly before the expected start: skipped", silence(9.0, 0.5), false, 0, {10.0}, std::nullopt, 0},
        {"boundary between contiguous frames", silence(10.5, 0.5), true, 0, {10.0, 10.5}, 0.0, 8000},
        {"new epoch, seamless audio", silence(10.5, 0.5), false, 1, {10.0, 10.5}, 0.0, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveTrackFixture fixture;
        // Each session returns one phrase at its own time 0. In the result that phrase starts at
        // the session's origin, which is how the bases can be read from the segments.
        fixture.factory.configure = [](FakeSpeechSession& session) { session.finishResult = {segment("s", 0, 0.1)}; };
        auto track = fixture.make();
        // Both frames share a format, so a change of format cannot be the cause of a new session.
        track->push(silence(10.0, 0.5, c.second.sampleRate(), c.second.channels()), 0);
        if (c.boundaryBefore) track->pushBoundary();
        track->push(c.second, c.secondEpoch);
        const auto result = track->finish();

        EXPECT_EQ(startsOf(result.segments), c.bases);
        EXPECT_EQ(result.behindFrom, std::nullopt);
        const auto sessions = fixture.factory.sessions();
        ASSERT_EQ(sessions.size(), c.bases.size());
        // The second frame is the last one fed to the last session, whether it joined the first
        // session or opened its own.
        const auto fed = sessions.back()->appended();
        // A skipped frame leaves just the first one in the session, and there is no second feed to
        // compare.
        if (!c.secondFedAt) {
            EXPECT_EQ(sessions[0]->appended().size(), 1u);
            continue;
        }
        ASSERT_FALSE(fed.empty());
        EXPECT_DOUBLE_EQ(fed.back().start, *c.secondFedAt);
        EXPECT_EQ(fed.back().samples, c.secondSamples);
        EXPECT_EQ(fed.back().channels, c.second.channels());
    }
}

// An unused prepared session is carried over to the next epoch instead of being replaced. With no
// audio in epoch 1 the sessions serve epochs 0, 2 and 3, three in all; one frame in epoch 1 uses
// its session up and makes it four.
TEST(LiveTrack, APreparedSessionThatGotNoAudioServesTheNextEpoch) {
    for (const bool epochOneHeardAudio : {false, true}) {
        SCOPED_TRACE(epochOneHeardAudio ? "epoch 1 got a frame" : "epoch 1 got nothing");
        LiveTrackFixture fixture;
        auto track = fixture.make();
        track->prepareSession(0, 0);
        track->push(silence(0, 0.5), 0);
        track->prepareSession(1, 5);
        if (epochOneHeardAudio) track->push(silence(5, 0.5), 1);
        track->prepareSession(2, 10);
        track->prepareSession(2, 10);  // already prepared: nothing new
        track->push(silence(10, 0.5), 2);
        track->push(silence(20, 0.5), 3);  // never prepared: made by its first frame
        track->finish();

        const auto sessions = fixture.factory.sessions();
        if (!epochOneHeardAudio) {
            ASSERT_EQ(sessions.size(), 3u);
            EXPECT_EQ(sessions[1]->appended().size(), 1u);  // epoch 2's frame went to epoch 1's session
            EXPECT_EQ(sessions[2]->appended().size(), 1u);
        } else {
            ASSERT_EQ(sessions.size(), 4u);
            EXPECT_EQ(sessions[1]->appended().size(), 1u);
            EXPECT_EQ(sessions[2]->appended().size(), 1u);
            EXPECT_EQ(sessions[3]->appended().size(), 1u);
        }
        // Whatever epoch a session ended up serving, it is finished exactly once.
        for (const auto& session : sessions) EXPECT_EQ(session->finishCalls(), 1);
    }
}

// Two ways to fail: the factory throws when a session is asked for, or a session refuses a frame.
// Either way the track goes behind from the time of the prepare or frame concerned, with one
// message.
TEST(LiveTrack, ASessionThatCannotBeMadeOrFedPutsTheTrackBehind) {
    struct Case {
        const char* name;
        std::function<void(LiveTrack&)> run;
        std::string message;
        // The meeting time as journal text, then the reason.
        std::pair<std::string, std::string> behind;
    };
    // Used for epochs after 0, whether the failure comes at prepare or at the first frame. Epoch 0
    // has its own wording, since nothing was running yet that could restart.
    const std::string restart =
        "Live mic transcription could not restart: No speech model is installed for en-US. The rest is "
        "transcribed from the saved audio after stop.";
    const std::vector<Case> cases{
        {"epoch 0 at prepare",
         [](LiveTrack& track) { track.prepareSession(0, 3); },
         "Live mic transcription unavailable: No speech model is installed for en-US. Recording will continue "
         "and transcription will be retried after stop.",
         {"3.0", "sessionUnavailable"}},
        {"a later epoch at prepare",
         [](LiveTrack& track) { track.prepareSession(4, 12.5); },
         restart,
         {"12.5", "sessionUnavailable"}},
        {"the first frame of an epoch",
         [](LiveTrack& track) {
             track.push(silence(7, 0.5), 2);
             // The frame is handled on the track's loop, so its failure is awaited before the
             // caller goes on to prepareSession(9, 40). ASSERT_TRUE in a lambda returns from the
             // lambda alone, not from the test.
             ASSERT_TRUE(waitUntil([&] { return track.transcription() == TranscriptionState::behind; }));
         },
         restart,
         {"7.0", "sessionUnavailable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveTrackFixture fixture;
        // The trailing dots, space and newline test the clean-up of error text: the expected
        // messages hold a single full stop after en-US.
        fixture.factory.failures[0] = "No speech model is installed for en-US... \n";
        auto track = fixture.make();
        c.run(*track);
        track->prepareSession(9, 40);  // behind: nothing more is made
        const auto result = track->finish();
        EXPECT_EQ(fixture.messages.all(), std::vector<std::string>{c.message});
        EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{c.behind}));
        // The failed call is the only one, so preparing epoch 9 did not try the factory again.
        EXPECT_EQ(fixture.factory.calls(), 1);
        EXPECT_EQ(track->transcription(), TranscriptionState::behind);
    }

    // Here the session is made, but its first append fails. The track cancels it and does not
    // finish it, and 30.0, the start of the refused frame, is where it falls behind.
    LiveTrackFixture fixture;
    fixture.factory.configure = [](FakeSpeechSession& session) {
        session.appendError = "Audio frames must be ordered and nonoverlapping.";
    };
    auto track = fixture.make();
    track->push(silence(30, 0.5), 0);
    const auto result = track->finish();
    EXPECT_EQ(fixture.messages.all(),
              std::vector<std::string>{"Live transcription paused for mic: Audio frames must be ordered and "
                                       "nonoverlapping. Audio remains on disk."});
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"30.0", "speechFailed"}}));
    EXPECT_EQ(fixture.factory.session(0)->cancels(), 1);
    EXPECT_EQ(fixture.factory.session(0)->finishCalls(), 0);
}

// Follows volatile phrases from the session through onVolatile and the publisher into live.json,
// then fills the journal. A final phrase the journal refuses must still clear the volatile text it
// replaces and still appear in the result.
TEST(LiveTrack, VolatileTextReachesLiveJsonAndARefusedJournalPushFreesTheTextSetAside) {
    LiveTrackFixture fixture;
    const auto publisher = LiveTextPublisher::make(fixture.folder(), WorkerPool::current(), testsupport::testEnv());
    fixture.factory.configure = [](FakeSpeechSession& session) {
        session.finishResult = {segment("f0", 2, 3, "first"), segment("f1", 3, 3.5, "second"),
                                segment("f2", 4, 5, "good bye")};
    };
    auto parameters = fixture.parameters();
    // With one slot, a single waiting phrase is enough to make the journal full.
    parameters.journalCapacity = 1;
    parameters.onVolatile = [publisher](const std::string& track, const std::vector<TranscriptSegment>& segments) {
        publisher->set(track, segments);
    };
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    // This frame sets the session's origin at 50, so a phrase at session time 4 appears at 54 in
    // the file and the journal.
    track->push(silence(50, 0.5), 0);
    ASSERT_TRUE(waitUntil([&] { return fixture.factory.session(0) && !fixture.factory.session(0)->appended().empty(); }));
    const auto session = fixture.factory.session(0);
    // Gives each volatile mic phrase as text@start, with the six decimals of std::to_string. A
    // missing file or track gives an empty list, so waitUntil can simply poll it.
    const auto liveText = [&]() -> std::vector<std::string> {
        const auto file = LiveTextFile::read(fixture.folder(), testsupport::testEnv());
        std::vector<std::string> texts;
        if (!file || !file->volatileSegments.contains("mic")) return texts;
        for (const auto& s : file->volatileSegments.at("mic")) texts.push_back(s.text + "@" + std::to_string(s.start));
        return texts;
    };

    session->say(segment("v1", 0, 1, "hello wor"), false);
    session->say(segment("v2", 4, 5, "good"), false);
    ASSERT_TRUE(waitUntil([&] {
        return liveText() == std::vector<std::string>{"hello wor@50.000000", "good@54.000000"};
    })) << ::testing::PrintToString(liveText());

    // The journal holds one phrase while it writes another; a third is refused.
    fixture.eventDoor.close();
    session->say(segment("f0", 2, 3, "first"), true);
    // The writer must have taken f0 out of the queue first. Then f1 fills the one slot and f2 is
    // refused; without the wait f1 might be refused instead.
    ASSERT_TRUE(waitUntil([&] { return fixture.eventDoor.holding(); }));
    session->say(segment("f1", 3, 3.5, "second"), true);
    session->say(segment("f2", 4, 5, "good bye"), true);  // replaces v2, then is refused
    // Only v1 stays, since no final phrase covers 0 to 1. That v2 is gone shows the refusal of f2
    // did not keep its old text on screen.
    ASSERT_TRUE(waitUntil([&] { return liveText() == std::vector<std::string>{"hello wor@50.000000"}; }))
        << ::testing::PrintToString(liveText());

    fixture.eventDoor.open();
    const auto result = track->finish();
    publisher->close();
    EXPECT_EQ(fixture.journaledIDs(), (std::vector<std::string>{"f0", "f1"}));
    // The refused f2 starts at 50 + 4 = 54.
    EXPECT_EQ(fixture.behind(), (std::vector<std::pair<std::string, std::string>>{{"54.0", "journalFull"}}));
    // The refused phrase is still part of the live transcript.
    EXPECT_EQ(idsOf(result.segments), (std::vector<std::string>{"f0", "f1", "f2"}));
    // Only the journal fell behind here. The audio was all fed, so nothing has to be transcribed
    // again from a given time.
    EXPECT_EQ(result.behindFrom, std::nullopt);
    EXPECT_FALSE(LiveTextFile::read(fixture.folder(), testsupport::testEnv()));
}

// Runs generated speech through a real session whose origin is 100, and checks that the phrases,
// the journal and lastPhrase agree.
TEST(LiveTrack, TranscribesSpeechWithThePocketsphinxSessionInMeetingTime) {
    LiveTrackFixture fixture;
    TemporaryFolder speech;
    writeSpeech(speech / "speech.wav", testSentence);
    const Sound sound = readSound(speech / "speech.wav");
    auto parameters = fixture.parameters();
    parameters.makeSpeech = appleSpeechFactory;
    auto track = LiveTrack::make(parameters, WorkerPool::current());
    track->prepareSession(0, 100);
    for (const auto& frame : framesOf(sound, 0.1, 100)) track->push(frame, 0);
    const auto result = track->finish();

    expectSpokenAt(result.segments, sound, 100);
    EXPECT_EQ(result.behindFrom, std::nullopt);
    // Every phrase of the live transcript is in the journal.
    std::vector<std::string> journaled;
    // Journal details are text, so the starts of the live segments go through NumberText::describe
    // below to be comparable. Comparing the lists checks order and duplicates as well as content.
    for (const auto& [kind, details] : fixture.journal()) {
        if (kind == "transcriptFinalized") journaled.push_back(details.at("text") + "@" + details.at("start"));
    }
    std::vector<std::string> live;
    for (const auto& s : result.segments) live.push_back(s.text + "@" + NumberText::describe(s.start));
    EXPECT_EQ(journaled, live);
    EXPECT_EQ(track->lastPhrase(), result.segments.back().text);
}

}  // namespace LiveTrackTests
}  // namespace auren
