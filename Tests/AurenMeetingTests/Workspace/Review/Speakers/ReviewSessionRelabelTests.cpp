/*
 * Checks the command line that each relabelling request hands to the labelling tool, and the
 * conditions under which a request is refused. The tests describe a meeting by its mode and by the
 * policy and clusters of its tracks, open a session and run a command; the scripted engine records
 * the Relabel operation, whose arguments are then compared, and no tool is started. Refused
 * requests must leave the engine without work. The last tests cover a voice analysis pass, which
 * must be stopped before the relabel appears in the queue.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionRelabelTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;
using Arguments = std::vector<std::string>;

// T1 leaves its track at the default and T2 names the system track. Whether a track was split
// comes from the diarizations passed beside these turns, not from the turns.
std::vector<SpokenTurn> twoTracks() {
    return {{.id = "T1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three"},
            {.id = "T2", .track = "system", .start = 10, .end = 13, .speakerID = "S2", .words = "four five six"}};
}

// The clusters are named c0, c1 and so on, and their number is what matters: three on the one
// split track make Find More Speakers ask for at least four. Zero suits a track given whole to one
// speaker or skipped.
TrackDiarization track(std::string name, TrackPolicy policy, int clusters = 0) {
    TrackDiarization made;
    made.track = std::move(name);
    made.policy = std::move(policy);
    for (int i = 0; i < clusters; ++i) {
        made.clusters.push_back(ClusterSummary{"c" + std::to_string(i), made.track, 10});
    }
    return made;
}

// Gives a whole track to one speaker instead of splitting it. On the mic track of a call it leads
// the commands to pass --no-others-in-room.
const TrackPolicy me = TrackPolicy::channel("mic:me", "Me");

// The program need not exist, since the scripted engine only records the operation; the commands
// just need to find a launcher.
std::shared_ptr<MaintenanceLauncher> launcher(SpokenReview& review) {
    return MaintenanceLauncher::make("/nonexistent/murmel", review.main, WorkerPool::current().timer());
}

std::optional<AurenError> finished(SpokenReview& review, Task<void> command) {
    // The task must have ended when the executor runs dry; get() then rethrows what the command
    // threw, and std::nullopt means that it succeeded.
    const auto running = launch(review.main, std::move(command));
    review.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
    return errorOf([&] { running.get(); });
}

// The arguments of the one relabel the command queued.
Arguments relabelled(SpokenReview& review, Task<void> command) {
    EXPECT_FALSE(finished(review, std::move(command)));
    EXPECT_EQ(review.engine->ran.size(), 1u);
    // EXPECT_EQ records a failure and goes on, and the fatal ASSERT macros cannot be used in a
    // function that returns a value, so this return protects the index below.
    if (review.engine->ran.size() != 1u) return {};
    // get_if gives null for another kind of operation, which ends as an empty argument list that
    // matches no expectation.
    const auto* relabel = std::get_if<Operation::Relabel>(&review.engine->ran[0]->kind);
    EXPECT_TRUE(relabel);
    // The new labels are unknown until the tool has run, so a relabel has nothing to show ahead of
    // time.
    EXPECT_TRUE(review.engine->ran[0]->optimistic.empty());
    return relabel ? relabel->arguments : Arguments{};
}

TEST(ReviewSessionRelabel, CommandsPassTheToolTheArgumentsOfTheirKind) {
    const std::vector<TrackDiarization> micAlone{track("mic", me), track("system", TrackPolicy::diarized(), 3)};
    struct Case {
        std::string name;
        MeetingMode mode;
        std::vector<TrackDiarization> tracks;
        // What othersInRoomFlag() must return: false for a call with one speaker at the
        // microphone, true for a split microphone, none for an in-person meeting or a skipped
        // microphone.
        std::optional<bool> flag;
        std::vector<std::string> flagArguments;  // what the flag adds
    };
    // The last case lists the mic track twice, first as one speaker and then as skipped. The first
    // entry decides, so the flag is false and --no-others-in-room is passed; had the skipped one
    // decided, there would be no flag, as in the case above it. The in-person meeting has the same
    // tracks as the first call but gets no flag, so the mode counts too.
    const Case cases[] = {
        {"an in-person meeting", MeetingMode::inPerson, micAlone, std::nullopt, {}},
        {"a call whose microphone was one speaker", MeetingMode::call, micAlone, false, {"--no-others-in-room"}},
        {"a call whose microphone was split", MeetingMode::call,
         {track("mic", TrackPolicy::diarized(), 3), track("system", me)}, true, {"--others-in-room"}},
        {"a call whose microphone was skipped", MeetingMode::call,
         {track("mic", TrackPolicy::skipped("No words on this track.")), track("system", TrackPolicy::diarized(), 3)},
         std::nullopt, {}},
        {"a call with the microphone's first result deciding", MeetingMode::call,
         {track("system", TrackPolicy::diarized(), 3), track("mic", me),
          track("mic", TrackPolicy::skipped("No words on this track."))},
         false, {"--no-others-in-room"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(twoTracks(), c.tracks);
        review.setMode(c.mode);
        ReviewSession& session = review.open(false, launcher(review));
        const std::string path = review.meeting().session().string();
        EXPECT_EQ(session.suggestions().othersInRoomFlag(), c.flag);

        // The order is part of the check: the fixed arguments, then the flag for the room, then
        // --json at the end.
        Arguments again{"session", "diarize", path, "--keep-transcript"};
        again.insert(again.end(), c.flagArguments.begin(), c.flagArguments.end());
        again.push_back("--json");
        EXPECT_EQ(relabelled(review, session.relabelling().labelAgain()), again) << "never forced";

        // A second review is needed because relabelled() expects exactly one operation in the
        // engine.
        SpokenReview more(twoTracks(), c.tracks);
        more.setMode(c.mode);
        ReviewSession& findingMore = more.open(false, launcher(more));
        // The minimum is one more than the clusters already found, 3 + 1 = 4, and the same number
        // goes into --min-speakers.
        ASSERT_EQ(findingMore.suggestions().findMoreSpeakersMinimum(), 4) << "three clusters on the one split track";
        // Unlike Label Again this passes --force, and the minimum comes before the flag for the
        // room.
        Arguments findMore{"session", "diarize", more.meeting().session().string(), "--keep-transcript", "--force",
                           "--min-speakers", "4"};
        findMore.insert(findMore.end(), c.flagArguments.begin(), c.flagArguments.end());
        findMore.push_back("--json");
        EXPECT_EQ(relabelled(more, findingMore.relabelling().findMoreSpeakers()), findMore);
    }
}

TEST(ReviewSessionRelabel, TheMicrophoneOfferSplitsTheMicrophoneTrack) {
    SpokenReview review(twoTracks(), {track("mic", me), track("system", TrackPolicy::diarized(), 2)});
    review.setMode(MeetingMode::call);
    ReviewSession& session = review.open(false, launcher(review));
    // Label Again would pass --no-others-in-room for these tracks, as the microphone is one
    // speaker. This command states the opposite, and adds --force but no minimum.
    EXPECT_EQ(relabelled(review, session.relabelling().labelMicrophoneSpeakers()),
              (Arguments{"session", "diarize", review.meeting().session().string(), "--keep-transcript", "--force",
                         "--others-in-room", "--json"}));
}

TEST(ReviewSessionRelabel, RefusesWhereTheCommandCannotHelpAndQueuesNothing) {
    // With two split tracks there is no single one to find more speakers on, and no microphone
    // left as one speaker, so this meeting serves both kinds of refusal.
    const std::vector<TrackDiarization> bothSplit{track("mic", TrackPolicy::diarized(), 2),
                                                  track("system", TrackPolicy::diarized(), 2)};
    const std::vector<TrackDiarization> micAlone{track("mic", me), track("system", TrackPolicy::diarized(), 2)};
    const std::string findMore = "Find More Speakers works when one track of the meeting was split into speakers.";
    const std::string microphone =
        "Only a call whose microphone was labelled as you alone can be labelled again with the people in the room.";
    struct Case {
        std::string name;
        std::vector<TrackDiarization> tracks;
        MeetingMode mode;
        bool withLauncher;
        std::function<Task<void>(ReviewSession&)> command;
        AurenError::Kind kind;
        std::string refusal;
    };
    // A missing launcher shows up in two ways: Label Again reports unavailable, whereas Find More
    // Speakers reports invalidInput with its own sentence, although micAlone has exactly one split
    // track.
    const Case cases[] = {
        {"Label Again without a launcher", micAlone, MeetingMode::call, false,
         [](ReviewSession& s) { return s.relabelling().labelAgain(); }, AurenError::Kind::unavailable,
         "Speakers cannot be labelled from here."},
        {"Find More Speakers with two split tracks", bothSplit, MeetingMode::call, true,
         [](ReviewSession& s) { return s.relabelling().findMoreSpeakers(); }, AurenError::Kind::invalidInput, findMore},
        {"Find More Speakers without a launcher", micAlone, MeetingMode::call, false,
         [](ReviewSession& s) { return s.relabelling().findMoreSpeakers(); }, AurenError::Kind::invalidInput, findMore},
        {"the microphone of an in-person meeting", micAlone, MeetingMode::inPerson, true,
         [](ReviewSession& s) { return s.relabelling().labelMicrophoneSpeakers(); }, AurenError::Kind::invalidInput, microphone},
        {"a microphone already split", bothSplit, MeetingMode::call, true,
         [](ReviewSession& s) { return s.relabelling().labelMicrophoneSpeakers(); }, AurenError::Kind::invalidInput, microphone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(twoTracks(), c.tracks);
        review.setMode(c.mode);
        ReviewSession& session = review.open(false, c.withLauncher ? launcher(review) : nullptr);
        const auto refused = finished(review, c.command(session));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), c.kind);
        EXPECT_EQ(std::string(refused->what()), c.refusal);
        // The engine and the queue are both checked, because an operation could wait in the queue
        // without having reached the engine.
        EXPECT_TRUE(review.engine->ran.empty());
        EXPECT_TRUE(session.editQueue().operations().empty());
    }
}

TEST(ReviewSessionRelabel, TheEditGuardComesFirst) {
    SpokenReview review(twoTracks(), {track("mic", me), track("system", TrackPolicy::diarized(), 2)});
    review.setMode(MeetingMode::call);
    ReviewSession& session = review.open(false);  // no launcher either
    // With the queue closed and no launcher, two refusals apply to Label Again at once, and the
    // closed queue must win.
    session.editQueue().close();
    // Wrapped in std::function so that the three lambdas share one type for the list, and so that
    // each command is made only when its turn comes.
    for (const auto& command : {std::function<Task<void>()>([&] { return session.relabelling().labelAgain(); }),
                                std::function<Task<void>()>([&] { return session.relabelling().findMoreSpeakers(); }),
                                std::function<Task<void>()>([&] { return session.relabelling().labelMicrophoneSpeakers(); })}) {
        const auto refused = finished(review, command());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), AurenError::Kind::unavailable);
        // The kind is also unavailable when Label Again lacks a launcher, so only the sentence can
        // tell the two refusals apart.
        EXPECT_NE(std::string(refused->what()), "Speakers cannot be labelled from here.");
    }
    EXPECT_TRUE(review.engine->ran.empty());
}

// The coroutine holds its own copy of the shared pointer, so the gate lives on while the pass
// waits. The await moves the Pending out, so a gate serves one pass.
Task<void> voicePassThatWaits(std::shared_ptr<Pending<void>> gate) { co_await std::move(*gate); }

TEST(ReviewSessionRelabel, ARunningVoicePassIsStoppedAndKeptBeforeTheRelabelIsQueued) {
    SpokenReview review(twoTracks(), {track("mic", me), track("system", TrackPolicy::diarized(), 2)});
    review.setMode(MeetingMode::call);
    ReviewSession& session = review.open(false, launcher(review));
    auto made = makePending<void>();
    // The second half of the pair is what the pass awaits; the first half stays with the test,
    // which resolves it at the end.
    const auto gate = std::make_shared<Pending<void>>(std::move(made.second));
    const LaunchedTask<void> pass = launch(review.main, voicePassThatWaits(gate));
    review.main->runUntilIdle();
    // Registers the waiting task as the running pass. The analysis state and the run ID are then
    // set by hand to match, so the session looks as if voices were being analysed.
    session.voiceAnalyser().voices().running(pass);
    session.state().voiceAnalysis = ReviewSession::VoiceAnalysis::running(0, 2);
    session.voiceAnalyser().voices().setRunID("R1");

    struct Seen {
        bool queued = false;
        bool stoppedFirst = false;
    } seen;
    // Takes its picture at the first change that finds an operation in the queue and ignores later
    // ones. A look after the run could not tell whether the pass was stopped before the relabel
    // was queued or only afterwards.
    session.setOnChange([&] {
        if (seen.queued || session.editQueue().operations().empty()) return;
        seen.queued = true;
        const auto& state = session.state();
        // Stopping shows in three places: the pass is kept as stoppedPass(), the analysis is off
        // and the run ID is gone.
        seen.stoppedFirst = session.voiceAnalyser().voices().stoppedPass() == pass && state.voiceAnalysis.isOff() && !session.voiceAnalyser().voices().runID();
    });
    // Held so that the operation stays pending while the counters are checked.
    review.engine->holdNext = true;
    const auto relabelling = launch(review.main, session.relabelling().labelAgain());
    review.main->runUntilIdle();
    EXPECT_TRUE(seen.queued);
    EXPECT_TRUE(seen.stoppedFirst) << "the pass kept and the voices dropped before the relabel showed";
    EXPECT_EQ(review.engine->voiceDrops, 1);
    review.engine->release();
    review.main->runUntilIdle();
    // The relabel ends while the gate is still closed, so it does not wait for the stopped pass.
    EXPECT_FALSE(errorOf([&] { relabelling.get(); }));
    // Opens the gate so that the waiting pass can end before the test does.
    made.first.resolve();
    review.main->runUntilIdle();
}

TEST(ReviewSessionRelabel, WithoutARunningPassTheVoicesStay) {
    SpokenReview review(twoTracks(), {track("mic", me), track("system", TrackPolicy::diarized(), 2)});
    ReviewSession& session = review.open(false, launcher(review));
    // A ready analysis has no task to stop, so its voices and run ID must come through the relabel
    // untouched.
    session.state().voiceAnalysis = ReviewSession::VoiceAnalysis::ready();
    session.voiceAnalyser().voices().setRunID("R1");
    EXPECT_FALSE(finished(review, session.relabelling().labelAgain()));
    EXPECT_EQ(review.engine->voiceDrops, 0);
    EXPECT_FALSE(session.voiceAnalyser().voices().stoppedPass());
    EXPECT_EQ(session.voiceAnalyser().voices().runID(), "R1");
}

}  // namespace ReviewSessionRelabelTests
}  // namespace auren
