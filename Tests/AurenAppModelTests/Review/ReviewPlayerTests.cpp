/*
 * Drives a review player through loads, seeks, clip lists, rate and microphone changes, and checks
 * its shown state against the calls a fake engine recorded. A rig holds the pieces together: a
 * load is started on a pumped main executor, its result is delivered back there, and the engine
 * made from it writes into a shared record. Tests usually bring the player to ready, clear that
 * record, give a command and compare the exact call list. Seeks stay in flight until the test
 * completes them, so a test must settle them before engine ticks count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AurenAppModel/Review/ReviewPlayer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Review/FakePlaybackEngine.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReviewPlayerTests {

using apptests::FakeEngineRecord;
using apptests::FakePlaybackEngine;
using Clip = ReviewPlayer::Clip;
using State = ReviewPlayer::State;

// A playback of `seconds` with a microphone track (and a system track when
// `system`), as the composition would give it.
SessionAudioComposition::Playback playbackOf(double seconds, bool mic = true, bool system = false) {
    SessionAudioComposition::Playback playback;
    // Rounds to the nearest tick, so a length that binary floating point holds slightly low does
    // not lose a tick.
    playback.composition.durationTicks = std::llround(seconds * PlaybackComposition::ticksPerSecond);
    if (mic) playback.micTrackID = 1;
    if (system) {
        // The system audio covers the whole length as one range, so a playback of 10 seconds gets
        // {0, 10}.
        playback.systemPlaced = std::vector<SessionAudioComposition::Range>{{0, seconds}};
        // A volume plan is given only when both tracks are there; a playback with the microphone
        // alone has a track ID and no plan.
        if (mic) playback.micVolume = ReviewMicVolume::keeping({{1, 2}}, seconds, ReviewMicVolume::rampSeconds);
    }
    return playback;
}

// A player on a pumped main executor with fake engines; each load gives
// `next` (or throws `failure`), waiting at `gate` when one is set.
class PlayerRig {
public:
    PlayerRig() {
        // The callbacks capture this rig and its members, so the rig must stay at one address and
        // outlive the loads it starts.
        player = ReviewPlayer::make(ReviewPlayerServices{
            .main = main,
            .makeEngine = FakePlaybackEngine::factory(engines),
            .makePlayback = [this](const std::filesystem::path&, const SessionManifest&, std::stop_token) {
                // The counter rises on every load, gated or not, which lets a test prove that none
                // was started. Only the first load can wait, so a newer one passes a closed gate.
                if (++loads == 1 && gateFirst) {
                    // Raised before waiting: once a test sees it, the load has begun and cannot
                    // deliver until the gate opens.
                    atGate = true;
                    gateFirst->wait();
                }
                // Read after the gate, as is the playback returned below, so a load takes the
                // values set at the time it gets past the gate.
                if (failure) std::rethrow_exception(failure);
                return next;
            },
            .env = testsupport::testEnv()});
        player->setOnChange([this] { ++changes; });
    }
    ~PlayerRig() {
        // The player goes first, while the executor, the pool and the engine record it uses still
        // exist. Running the main executor then drains what was already posted, and the pool is
        // shut down last.
        player.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    // The folder need not exist, because the rig's playback maker ignores the path, the manifest
    // and the stop token.
    void load(bool audioDeleted = false) { player->load("/nowhere/session.auren", SessionManifest{}, audioDeleted); }
    // Pumps the main executor until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition) {
        // Pumping once would not be enough: the load's work may still be running on a pool thread,
        // with its delivery not yet posted. The executor is therefore run again before each look
        // at the condition.
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return condition();
        });
    }
    // A ready player of `seconds`, its installation's calls forgotten.
    void ready(double seconds = 10, SessionAudioComposition::Playback playback = {}) {
        // A playback with no length counts as not given and is replaced by one of `seconds`. A
        // test that wants a duration of zero has to set `next` and load by itself.
        next = playback.composition.durationTicks > 0 ? playback : playbackOf(seconds);
        load();
        ASSERT_TRUE(pumpUntil([&] { return player->state() == State::ready(); }));
        // The count of changes and the call list start from zero here, so tests can compare them
        // exactly with what their own commands cause.
        engines.calls.clear();
        changes = 0;
    }
    // Seeks finished and their completions delivered.
    void settleSeeks() {
        // Completing a seek only posts its result to the main executor; the player still counts as
        // seeking until that has run, and ignores ticks meanwhile.
        engines.completeSeeks();
        main->runUntilIdle();
    }

    // Two threads, so one stays free while a load waits at the gate. The pool is declared before
    // the executor built on it, since members are initialised in this order.
    WorkerPool workers{2, "player-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    FakeEngineRecord engines;
    SessionAudioComposition::Playback next = playbackOf(10);
    std::exception_ptr failure;
    std::unique_ptr<testsupport::TestGate> gateFirst;
    // Atomic, because the load writes these two from a pool thread while the test reads them.
    std::atomic<int> loads{0};
    std::atomic<bool> atGate{false};
    int changes = 0;
    // Declared last, so that the executor and the engine record exist before the constructor body
    // makes the player.
    std::shared_ptr<ReviewPlayer> player;
};

using Calls = std::vector<std::string>;

TEST(ReviewPlayer, AToggleWithinAFiftiethOfASecondOfTheEndStartsAgainFromTheBeginning) {
    struct Case {
        double at;
        Calls calls;
        double then;
    };
    // With a length of 10, a toggle at 9.96 is 0.04 seconds from the end and starts over, while
    // one at 9.94 is 0.06 away and plays on from there. The limit lies between those two
    // distances.
    const std::vector<Case> cases{
        {9.96, {"seek 0", "play"}, 0},
        {10, {"seek 0", "play"}, 0},
        {9.94, {"play"}, 9.94},
        {3, {"play"}, 3},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.at);
        PlayerRig rig;
        rig.ready(10);
        rig.player->seek(each.at);
        // The positioning seek is finished and its call forgotten, so a "seek 0" seen below can
        // come only from the toggle.
        rig.settleSeeks();
        rig.engines.calls.clear();
        rig.player->togglePlayPause();
        EXPECT_EQ(rig.engines.calls, each.calls);
        EXPECT_TRUE(rig.player->isPlaying());
        EXPECT_DOUBLE_EQ(rig.player->currentTime(), each.then);
        // And the next toggle pauses.
        rig.player->togglePlayPause();
        EXPECT_FALSE(rig.player->isPlaying());
        EXPECT_EQ(rig.engines.calls.back(), "pause");
    }
}

TEST(ReviewPlayer, SeeksAreClampedToTheCompositionAndUnboundedWithoutADuration) {
    struct Case {
        double duration;
        double to;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // With a length of 10, -1 becomes 0 and 11 becomes 10, but infinity becomes 0 and not the end,
    // just like a value that is not a number. With no length there is no upper bound, so 3600
    // stays 3600, while -2 still becomes 0.
    const std::vector<Case> cases{
        {10, -1, 0},      {10, 11, 10},        {10, nan, 0},     {10, infinity, 0}, {10, 4.25, 4.25},
        {0, 0, 0},        {0, 12.5, 12.5},     {0, 3600, 3600},  {0, -2, 0},        {0, nan, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.duration) + " " + std::to_string(each.to));
        PlayerRig rig;
        rig.ready(10, playbackOf(10));
        // The rig's `ready` would replace a playback of no length, so the empty one is loaded over
        // the first by hand.
        if (each.duration == 0) {
            // A composition of no length.
            SessionAudioComposition::Playback empty = playbackOf(1);
            empty.composition.durationTicks = 0;
            rig.next = empty;
            rig.load();
            ASSERT_TRUE(rig.pumpUntil([&] { return rig.player->state() == State::ready(); }));
            ASSERT_EQ(rig.player->duration(), 0);
            rig.engines.calls.clear();
        }
        rig.player->seek(each.to);
        // Read without completing the seek: the clamped target is shown at once, and the engine
        // receives the same value.
        EXPECT_DOUBLE_EQ(rig.player->currentTime(), each.expected);
        EXPECT_EQ(rig.engines.calls, Calls{"seek " + FakePlaybackEngine::text(each.expected)});
    }
}

TEST(ReviewPlayer, ASeekKeepsThePlayingState) {
    PlayerRig rig;
    rig.ready(10);
    // Paused: it stays paused and shows the new time at once.
    rig.player->seek(4);
    EXPECT_EQ(rig.engines.calls, Calls{"seek 4"});
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentTime(), 4);
    // One seek reports one change, although both the position and the seeking state moved.
    EXPECT_EQ(rig.changes, 1);
    rig.settleSeeks();

    // Playing: it plays on from the new time.
    rig.player->play(1.0);
    rig.settleSeeks();
    rig.engines.calls.clear();
    rig.player->seek(7.5);
    // A playing engine is told to play again after the seek, in that order; a paused one gets the
    // seek alone.
    EXPECT_EQ(rig.engines.calls, (Calls{"seek 7.5", "play"}));
    EXPECT_TRUE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentTime(), 7.5);
}

TEST(ReviewPlayer, ClipsPlayInOrderEachToItsEndThenPlaybackPauses) {
    PlayerRig rig;
    rig.ready(60);
    // An empty list changes nothing, paused or playing.
    rig.player->play(std::vector<Clip>{});
    EXPECT_TRUE(rig.engines.calls.empty());
    // Plays from 20 first, so the empty list is also tried against a running playback, which it
    // must not stop.
    rig.player->play(20.0);
    rig.settleSeeks();
    rig.engines.calls.clear();
    rig.player->play(std::vector<Clip>{});
    EXPECT_TRUE(rig.engines.calls.empty());
    EXPECT_TRUE(rig.player->isPlaying());

    // The list is not sorted: 30 comes before 5. Its first clip takes over from the playback at
    // 20, and its end, 31.5, becomes the stopping point.
    rig.player->play(std::vector<Clip>{{30, 31.5}, {5, 6}, {40, 42}});
    EXPECT_EQ(rig.engines.calls, (Calls{"seek 30", "play"}));
    EXPECT_EQ(rig.player->stopAt(), 31.5);
    rig.settleSeeks();
    // A tick at 31.4 is still inside the first clip and just moves the shown time. The tick at
    // exactly 31.5 ends it, as reaching the end is enough.
    rig.engines.tick(31.4);
    EXPECT_EQ(rig.player->currentTime(), 31.4);
    rig.engines.tick(31.5);
    // Each jump to the next clip is a seek of its own. Without settling it, the following ticks
    // would be ignored and the clip would never end.
    rig.settleSeeks();
    rig.engines.tick(5.7);
    rig.engines.tick(6.05);
    rig.settleSeeks();
    rig.engines.tick(41.9);
    EXPECT_TRUE(rig.player->isPlaying());
    // The last clip ends at 42, so 42.02 pauses without another seek and clears the stopping
    // point.
    rig.engines.tick(42.02);
    EXPECT_EQ(rig.engines.calls, (Calls{"seek 30", "play", "seek 5", "play", "seek 40", "play", "pause"}));
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_FALSE(rig.player->stopAt());
    // Nothing further ends.
    rig.engines.tick(42.1);
    EXPECT_EQ(rig.engines.calls.size(), 7U);
}

TEST(ReviewPlayer, AnyOtherPlayingCommandDuringTheFirstClipDropsTheRest) {
    const std::vector<std::pair<std::string, std::function<void(ReviewPlayer&)>>> commands{
        {"seek", [](ReviewPlayer& player) { player.seek(12); }},
        {"play", [](ReviewPlayer& player) { player.play(12.0); }},
        {"toggle", [](ReviewPlayer& player) { player.togglePlayPause(); }},
        {"pause", [](ReviewPlayer& player) { player.pause(); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        PlayerRig rig;
        rig.ready(60);
        // The first clip runs from 30 to 31 with two more waiting. The command comes at 30.5, so
        // there is a stopping point and a list to drop.
        rig.player->play(std::vector<Clip>{{30, 31}, {5, 6}, {40, 42}});
        rig.settleSeeks();
        rig.engines.tick(30.5);
        command(*rig.player);
        EXPECT_TRUE(rig.player->pendingClips().empty());
        EXPECT_FALSE(rig.player->stopAt());
        rig.settleSeeks();
        rig.engines.calls.clear();
        // 31.2 lies past the old end at 31. Had the stopping point or the waiting clips survived
        // the command, this tick would seek to 5 or pause.
        rig.engines.tick(31.2);
        EXPECT_TRUE(rig.engines.calls.empty()) << "a later clip started";
    }
}

TEST(ReviewPlayer, WhileASeekIsInFlightTicksMoveNothingAndEndNoClip) {
    PlayerRig rig;
    rig.ready(60);
    rig.player->play(std::vector<Clip>{{30, 31}, {5, 6}});
    ASSERT_TRUE(rig.player->seeking());
    rig.engines.tick(31.5);  // the old position, reported before the seek landed
    EXPECT_EQ(rig.player->currentTime(), 30);
    EXPECT_EQ(rig.engines.calls, (Calls{"seek 30", "play"}));
    // The clip from 5 to 6 is still waiting, although the reported 31.5 lies past the first clip's
    // end at 31.
    EXPECT_EQ(rig.player->pendingClips().size(), 1U);
    // A pause reported meanwhile does not take the engine's time either.
    rig.engines.pausedByItself(12);
    rig.main->runUntilIdle();
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentTime(), 30);

    // Only the latest seek's completion ends the flight.
    rig.player->seek(20);
    rig.player->seek(25);
    // Taken out of the record so they can be called one by one. There are three: the clip's seek
    // to 30, then those to 20 and 25.
    auto completions = std::move(rig.engines.seekCompletions);
    rig.engines.seekCompletions.clear();
    ASSERT_EQ(completions.size(), 3U);
    // The first reports success and the second an interruption; neither may end the flight, since
    // the seek to 25 is still under way.
    completions[0](true);
    completions[1](false);
    rig.main->runUntilIdle();
    EXPECT_TRUE(rig.player->seeking());
    completions[2](true);
    rig.main->runUntilIdle();
    EXPECT_FALSE(rig.player->seeking());
    rig.engines.tick(25.1);
    EXPECT_EQ(rig.player->currentTime(), 25.1);
}

TEST(ReviewPlayer, TheEngineEndingOnItsOwnShowsItsTime) {
    PlayerRig rig;
    rig.ready(10);
    rig.player->play(9.0);
    rig.settleSeeks();
    rig.changes = 0;
    // The engine stops without a command, as it would at the end. The report reaches the player
    // through the main executor, so it must be run before anything is checked.
    rig.engines.pausedByItself(10);
    rig.main->runUntilIdle();
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentTime(), 10);
    EXPECT_EQ(rig.changes, 1);
    // An unchanged playing state reports nothing.
    rig.engines.pausedByItself(10);
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.changes, 1);
}

TEST(ReviewPlayer, ARateSetWhilePausedChangesOnlyTheDefault) {
    PlayerRig rig;
    rig.ready(10);
    rig.player->setRate(1.5);
    EXPECT_EQ(rig.player->rate(), 1.5);
    EXPECT_EQ(rig.engines.defaultRate, 1.5);
    EXPECT_TRUE(rig.engines.calls.empty());
    // A rate of 0 means the engine stands still. Passing 1.5 to it now would start playback, so
    // the value is kept as the default until play.
    EXPECT_EQ(rig.engines.rate, 0);
    rig.player->play(0.0);
    EXPECT_EQ(rig.engines.rate, 1.5);
    // While playing it applies at once.
    rig.player->setRate(2);
    EXPECT_EQ(rig.engines.calls.back(), "rate 2");
    EXPECT_EQ(rig.engines.rate, 2);
    // A rate set before any engine is used by the next one.
    PlayerRig early;
    // There is no engine yet, so the player has to remember the rate and hand it to the one the
    // load makes.
    early.player->setRate(1.25);
    early.ready(10);
    EXPECT_EQ(early.engines.defaultRate, 1.25);
}

TEST(ReviewPlayer, TheMicrophonePlanIsAppliedOnlyWhenItChangesAndThereIsAMicrophone) {
    PlayerRig rig;
    rig.ready(10, playbackOf(10, true, true));
    ASSERT_TRUE(rig.player->micVolume());
    // The engine gets the plan when it is made, so installation needs no separate mix call, and
    // setting the same plan again is no change.
    EXPECT_EQ(rig.engines.madeWithPlan, rig.player->micVolume());
    // The plan already applied: nothing.
    rig.player->setMicVolume(rig.player->micVolume());
    EXPECT_TRUE(rig.engines.calls.empty());
    // Another plan, then none: the mix goes.
    const ReviewMicVolume other = ReviewMicVolume::keeping({{3, 4}}, 10, ReviewMicVolume::rampSeconds);
    rig.player->setMicVolume(other);
    EXPECT_EQ(rig.player->micVolume(), other);
    rig.player->setMicVolume(std::nullopt);
    EXPECT_EQ(rig.engines.calls, (Calls{"mix plan", "mix none"}));
    EXPECT_FALSE(rig.player->micVolume());

    // Without a microphone track a plan changes nothing.
    PlayerRig systemOnly;
    // The helper gives this playback no microphone track and no plan, so a plan appearing later
    // could come only from the call below.
    systemOnly.ready(10, playbackOf(10, false, true));
    systemOnly.player->setMicVolume(other);
    EXPECT_TRUE(systemOnly.engines.calls.empty());
    EXPECT_FALSE(systemOnly.player->micVolume());
    // And without an engine neither.
    PlayerRig unloaded;
    unloaded.player->setMicVolume(other);
    EXPECT_FALSE(unloaded.player->micVolume());
}

TEST(ReviewPlayer, DeletedAudioNeverStartsALoad) {
    PlayerRig rig;
    rig.load(true);
    EXPECT_EQ(rig.player->state(), State::unavailable("Audio deleted; playback is off."));
    // The state is set and reported inside `load` itself, before the main executor runs.
    EXPECT_EQ(rig.changes, 1);
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.loads.load(), 0);
    EXPECT_EQ(rig.engines.made, 0);
    // Nothing plays.
    rig.player->play(1.0);
    rig.player->togglePlayPause();
    EXPECT_FALSE(rig.player->isPlaying());
    // Invalidating keeps the text.
    rig.player->invalidate();
    EXPECT_EQ(rig.player->state(), State::unavailable("Audio deleted; playback is off."));
}

TEST(ReviewPlayer, ALateLoadChangesNothing) {
    struct Case {
        std::string name;
        bool newerLoad;
    };
    // Both cases hold the first load at the gate, make it outdated, and then let it finish.
    for (const Case& each : {Case{"after invalidate", false}, Case{"after a newer load", true}}) {
        SCOPED_TRACE(each.name);
        PlayerRig rig;
        rig.gateFirst = std::make_unique<testsupport::TestGate>();
        rig.next = playbackOf(30);
        rig.load();
        // The load starts from the main executor.
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.atGate.load(); }));
        if (each.newerLoad) {
            rig.next = playbackOf(40);
            rig.load();
        } else {
            rig.player->invalidate();
        }
        rig.gateFirst->open();
        if (each.newerLoad) {
            ASSERT_TRUE(rig.pumpUntil([&] { return rig.player->state() == State::ready(); }));
            EXPECT_EQ(rig.player->duration(), 40);
            // Two loads were begun, so one engine made means that one result was dropped before an
            // engine was built for it.
            EXPECT_EQ(rig.engines.made, 1);
        } else {
            // The first load's work ends (the pool joins it, its delivery
            // posted) and delivers nothing.
            rig.workers.shutdown();
            rig.main->runUntilIdle();
            // Loading is also the state an invalidated player shows, so the engine count is
            // checked too.
            EXPECT_EQ(rig.player->state(), State::loading());
            EXPECT_EQ(rig.engines.made, 0);
        }
    }
}

TEST(ReviewPlayer, InvalidatingAReadyPlayerKeepsOnlyItsPosition) {
    PlayerRig rig;
    rig.ready(10, playbackOf(10, true, true));
    rig.player->play(6.0);
    rig.settleSeeks();
    rig.engines.tick(6.5);
    // Both generations are kept as they stand, because the checks below compare steps and not
    // absolute values.
    const std::uint64_t seeks = rig.player->seekGeneration();
    const std::uint64_t micGeneration = rig.player->micRefreshGeneration();
    rig.changes = 0;
    rig.player->invalidate();
    EXPECT_EQ(rig.player->state(), State::loading());
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->duration(), 0);
    EXPECT_EQ(rig.player->currentTime(), 6.5);
    EXPECT_FALSE(rig.player->hasEngine());
    EXPECT_EQ(rig.engines.alive, 0);
    EXPECT_FALSE(rig.player->micTrackID());
    EXPECT_FALSE(rig.player->micVolume());
    EXPECT_FALSE(rig.player->systemPlaced());
    // Invalidating raises the seek generation by one although no seek is sent, while the
    // microphone generation rises only when a playback is installed.
    EXPECT_EQ(rig.player->seekGeneration(), seeks + 1);
    EXPECT_EQ(rig.player->micRefreshGeneration(), micGeneration);
    // The state went from ready to loading, yet no change is reported: whoever invalidates has to
    // refresh on its own.
    EXPECT_EQ(rig.changes, 0);
    // Nothing needs the engine any more.
    rig.player->seek(2);
    rig.player->play(std::vector<Clip>{{1, 2}});
    EXPECT_EQ(rig.player->currentTime(), 6.5);
    // A reload installs again and raises the microphone generation.
    rig.load();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.player->state() == State::ready(); }));
    EXPECT_EQ(rig.player->micRefreshGeneration(), micGeneration + 1);
    EXPECT_EQ(rig.player->currentTime(), 0);
}

TEST(ReviewPlayer, AFailedLoadTurnsPlaybackOffWithTheReasonAndLogsIt) {
    PlayerRig rig;
    rig.failure = std::make_exception_ptr(AurenError::unavailable("This meeting has no saved audio to play."));
    // Must exist before the load starts, or the log line would be written with nothing capturing
    // it.
    LogCapture capture;
    rig.load();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.player->state() != State::loading(); }));
    EXPECT_EQ(rig.player->state(), State::unavailable("Playback is off: This meeting has no saved audio to play."));
    // The log gets just the kind of error, while the state shown to the user carries its full
    // message.
    EXPECT_EQ(capture.messages("review"), std::vector<std::string>{"Playback unavailable: unavailable"});
    EXPECT_FALSE(rig.player->hasEngine());
}

}  // namespace ReviewPlayerTests
}  // namespace auren
