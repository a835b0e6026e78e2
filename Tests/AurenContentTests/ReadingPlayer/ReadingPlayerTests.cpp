/*
 * Drives a ReadingPlayer through loading, playing, seeking, failing and unloading, for finished
 * files and for readings still being made. An opener yields a descriptor, the Rig trades it for
 * the next fake file, and the player's events are collected in the Rig's lists for the tests to
 * compare. Time moves only by the manual timer and main-executor jobs run only when pumped, so a
 * test chooses what happens between two steps. Gates hold an opening back, to let another request,
 * a seek or a stop come in between.
 */
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"
#include "AurenContent/ReadingPlayer/ReadingFilePlayback.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "ReadingPlayback/ReadingPartFiles.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingPlayerTests {

constexpr double rate = 24000;

// A file player that does what the test tells it.
class FakeFile final : public ReadingFilePlayback {
public:
    double length = 60;
    double now = 0;
    bool playing = false;
    // May be set at any moment: before the start it makes the first play fail, after a pause it
    // makes the resume fail.
    bool refuses = false;
    // Stopping is final: a stopped file never plays again, so a test can tell a stop from a pause.
    bool stopped = false;
    std::vector<double> seeks;
    // Kept as given, so that tests can report an end or a decoding error in the file's name.
    Listener listener;

    bool isPlaying() const override { return playing; }
    double currentTime() const override { return now; }
    double duration() const override { return length; }
    bool play() override {
        if (refuses || stopped) return false;
        playing = true;
        return true;
    }
    void pause() override { playing = false; }
    void stop() override {
        playing = false;
        stopped = true;
    }
    void seek(double time) override {
        seeks.push_back(time);
        now = time;
    }
    void setListener(Listener given) override { listener = std::move(given); }
};

// A valid descriptor is all the fake opening checks for; nothing is read from it. Each call opens
// a new one, owned by the UniqueFD.
UniqueFD devNull() { return UniqueFD(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

Task<UniqueFD> openedAtOnce() { co_return devNull(); }
// An empty descriptor means there is no file, which is an answer and not an error.
Task<UniqueFD> nothingOpened() { co_return UniqueFD(); }

// A file opening that ends when the test lets it.
struct Gate {
    // The first half is resolved by the test, the second awaited by the opening. Awaiting moves it
    // out, so a gate serves one opening only.
    std::pair<Resolver<bool>, Pending<bool>> made = makePending<bool>();
    bool opens = true;
};

// The pointer is taken by value, so the coroutine's frame keeps the gate alive while it is
// suspended.
Task<UniqueFD> openedThroughGate(std::shared_ptr<Gate> gate) {
    // What the gate is resolved with is ignored; the field opens is read only after the wait, so a
    // test may set it until then.
    co_await std::move(gate->made.second);
    co_return gate->opens ? devNull() : UniqueFD();
}

ReadingPlayer::FileOpener atOnce() {
    return [] { return openedAtOnce(); };
}
ReadingPlayer::FileOpener nothing() {
    return [] { return nothingOpened(); };
}
ReadingPlayer::FileOpener through(const std::shared_ptr<Gate>& gate) {
    return [gate] { return openedThroughGate(gate); };
}

// A player on a pumped executor and a hand-moved clock; its file players
// are fakes handed out in order, its parts play on an offline output.
struct Rig {
    testsupport::TemporaryFolder folder;
    // Declared before the executor that is built on it, and so destroyed after it.
    WorkerPool workers{2, "auren-rplayer"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::vector<std::shared_ptr<FakeFile>> files;
    // Counts only the files handed out, and is also the index of the next one; an opening that
    // throws leaves it as it was.
    std::size_t opens = 0;
    std::optional<std::string> openError;
    // Null until the player asks for an output for parts; a reading played from a finished file
    // does not set it.
    std::shared_ptr<EngineSegmentOutput> output;
    std::shared_ptr<ReadingPlayer> player;

    int changes = 0;
    std::vector<std::string> errors;
    std::vector<std::pair<UUID, std::string>> failures;
    std::vector<UUID> ends;
    std::vector<UUID> unloads;

    Rig() {
        player = ReadingPlayer::make({
            .main = main,
            .timer = timer,
            .open =
                [this](UniqueFD descriptor) {
                    // The checks come before a file is taken, so a failed opening does not use one
                    // up.
                    if (!descriptor.valid()) throw AurenError::io("no descriptor");
                    if (openError) throw AurenError::io(*openError);
                    if (opens >= files.size()) throw AurenError::io("no file left");
                    return OpenedPlayback{files[opens++]};
                },
            .makeOutput =
                [this] {
                    // The true makes the output offline: it advances only when render() pulls
                    // frames from it.
                    output = EngineSegmentOutput::make({main, true});
                    return output;
                },
            .read = readPart,
        });
        player->onChange = [this] { ++changes; };
        player->onError = [this](const std::string& message) { errors.push_back(message); };
        player->onFailure = [this](const UUID& id, const std::string& message) { failures.emplace_back(id, message); };
        player->onEnded = [this](const UUID& id) { ends.push_back(id); };
        player->onUnloaded = [this](const UUID& id) { unloads.push_back(id); };
    }

    ~Rig() {
        // The callbacks write into this Rig, so the player is unloaded and the queued jobs are run
        // while its members still exist.
        player->unload();
        main->runUntilIdle();
    }

    // Queues a fake for a coming opening. Files are given out in the order of these calls,
    // whichever reading asks.
    std::shared_ptr<FakeFile> file(double length = 60) {
        auto made = std::make_shared<FakeFile>();
        made->length = length;
        files.push_back(made);
        return made;
    }

    LaunchedTask<bool> start(const UUID& id, std::optional<double> from, ReadingPlayer::FileOpener opener) {
        // Launches the call without waiting for it, so that tests can act while the file is still
        // opening.
        return launch(main, player->play(id, from, std::move(opener)));
    }

    bool settled(const LaunchedTask<bool>& task) {
        return testsupport::pumpUntil(*main, [&] { return task.isFinished(); });
    }

    // Plays a finished reading to the end of the call; its answer.
    bool play(const UUID& id, std::optional<double> from, ReadingPlayer::FileOpener opener) {
        const auto task = start(id, from, std::move(opener));
        EXPECT_TRUE(settled(task));
        // Getting the result rethrows what the play threw, which playError() relies on in the same
        // way.
        return task.get();
    }

    std::string playError(const UUID& id, ReadingPlayer::FileOpener opener) {
        const auto task = start(id, std::nullopt, std::move(opener));
        EXPECT_TRUE(settled(task));
        try {
            task.get();
        } catch (const std::exception& error) {
            return error.what();
        }
        // Returned as text, so a play that wrongly succeeds shows up in the comparison of
        // messages.
        return "no error";
    }

    ReadingMadePart part(std::int64_t index, std::int64_t total, std::int64_t frames) {
        const auto url = folder / ("part" + std::to_string(index + 1) + ".caf");
        // The index is also the mark in the samples. A marked part holds at most 4000 frames, 1/6
        // s at this rate.
        ReadingPartFiles::writeMarkedPart(url, static_cast<int>(index), frames, rate);
        return ReadingMadePart{index, total, url, static_cast<double>(frames) / rate, 0};
    }

    // Runs what the parts' playback waits for: its decoding and its jobs.
    void settle() {
        ASSERT_TRUE(testsupport::pumpUntil(*main, [&] {
            // The cast gives null when nothing is loaded or a file is playing; then only the
            // executor's jobs count. Decoding runs on the workers, where the pending count may not
            // show it, hence the question to the playback itself.
            const auto* parts = dynamic_cast<PartQueuePlayback*>(player->playback().get());
            return (parts == nullptr || !parts->isReading()) && main->pendingCount() == 0;
        }));
    }

    // Renders the parts' output in small steps, as a sound card pulls it.
    void render(std::int64_t frames) {
        settle();
        while (frames > 0) {
            // At most 240 frames, 10 ms, at a time. Settling after each step lets the playback
            // decode and queue what follows before more is pulled.
            frames -= output->renderOffline(std::min<std::int64_t>(frames, 240)).frameLength();
            settle();
        }
    }

    void pump() {
        ASSERT_TRUE(testsupport::pumpUntil(*main, [&] { return main->pendingCount() == 0; }));
    }
};

TEST(ReadingPlayer, AFinishedReadingPlaysTicksTwiceASecondAndUnloadsOnce) {
    Rig rig;
    const auto file = rig.file();
    const UUID id = UUID::random();
    EXPECT_FALSE(rig.player->position().has_value());

    EXPECT_TRUE(rig.play(id, std::nullopt, atOnce()));
    rig.pump();
    EXPECT_EQ(rig.player->entryID(), id);
    EXPECT_TRUE(rig.player->isPlaying());
    EXPECT_FALSE(rig.player->playsParts());
    EXPECT_TRUE(file->seeks.empty());  // from where it stands: the start
    EXPECT_EQ(rig.player->position(), (ReadingPlayer::Position{0, 60, true}));

    // Every half second a change while it plays.
    const int before = rig.changes;
    for (int tick = 1; tick <= 3; ++tick) {
        file->now = 0.5 * tick;
        rig.timer->advance(std::chrono::milliseconds(499));
        rig.pump();
        // At 499 ms there is nothing new; the next millisecond completes the half second and
        // brings exactly one change.
        EXPECT_EQ(rig.changes, before + tick - 1);
        rig.timer->advance(std::chrono::milliseconds(1));
        rig.pump();
        EXPECT_EQ(rig.changes, before + tick);
    }

    // A pause ends the ticker; the toggle starts it again.
    EXPECT_TRUE(rig.player->toggleLoaded(id));
    rig.pump();
    EXPECT_FALSE(rig.player->isTicking());
    // A pause must leave no timer waiting, not merely ignore it when it fires.
    EXPECT_EQ(rig.timer->pendingCount(), 0U);
    EXPECT_TRUE(rig.player->toggleLoaded(id));
    EXPECT_TRUE(rig.player->isTicking());
    // A reading that is not loaded is answered with false, which tells the caller that it has to
    // be played instead.
    EXPECT_FALSE(rig.player->toggleLoaded(UUID::random()));

    rig.player->unload();
    rig.pump();
    EXPECT_FALSE(rig.player->isTicking());
    EXPECT_EQ(rig.timer->pendingCount(), 0U);
    EXPECT_TRUE(file->stopped);
    EXPECT_FALSE(rig.player->entryID().has_value());
    // The second unload finds nothing loaded and tells nobody, so the list below holds the id
    // once. Unloading is also not an end, so no end is told.
    rig.player->unload();
    EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
    EXPECT_TRUE(rig.ends.empty());
}

TEST(ReadingPlayer, PlayingTheLoadedReadingSeeksOrTogglesAndOpensNothing) {
    Rig rig;
    const auto file = rig.file();
    const UUID id = UUID::random();
    ASSERT_TRUE(rig.play(id, 12, atOnce()));
    EXPECT_EQ(file->seeks, std::vector<double>{12});

    // This opener gives no file, so an answer of true shows that the loaded one was used.
    EXPECT_TRUE(rig.play(id, 20, nothing()));
    EXPECT_EQ(file->seeks, (std::vector<double>{12, 20}));
    EXPECT_TRUE(rig.player->isPlaying());
    // Without a time the call toggles: the reading was playing, so it is now paused, and the
    // answer is still true.
    EXPECT_TRUE(rig.play(id, std::nullopt, nothing()));
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.opens, 1U);
    EXPECT_EQ(rig.player->entryID(), id);
}

TEST(ReadingPlayer, SeeksStayWithinTheReading) {
    struct Case {
        double length;
        double asked;
        std::optional<double> reached;
    };
    // The last place reached is 0.25 s before the end: 100 in a reading of 60 becomes 59.75. With
    // a length of 0.1 that limit would be negative, so 0 is used. Times that are not finite are
    // refused and never reach the file.
    const Case cases[] = {
        {60, 30, 30},
        {60, -5, 0},
        {60, 100, 59.75},
        {0.1, 5, 0},
        {60, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {60, std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        const auto file = rig.file(c.length);
        const UUID id = UUID::random();
        ASSERT_TRUE(rig.play(id, std::nullopt, atOnce()));
        EXPECT_EQ(rig.player->seek(id, c.asked), c.reached.has_value()) << c.asked;
        if (c.reached) {
            EXPECT_EQ(file->seeks, std::vector<double>{*c.reached}) << c.asked;
        } else {
            EXPECT_TRUE(file->seeks.empty()) << c.asked;
        }
        EXPECT_FALSE(rig.player->seek(UUID::random(), 1));
    }
}

TEST(ReadingPlayer, OnlyTheNewestOfTwoQuickPlaysIsLoadedAndTheFirstsEventsAreDropped) {
    Rig rig;
    // Handed out in the order the openings end: the second reading's first.
    const auto second = rig.file();
    const auto first = rig.file();
    const UUID one = UUID::random();
    const UUID two = UUID::random();
    const auto slow = std::make_shared<Gate>();
    const auto earlier = rig.start(one, std::nullopt, through(slow));
    // Pumped before the second play, so that the first is already waiting at its gate when it is
    // overtaken.
    rig.pump();
    const auto later = rig.start(two, std::nullopt, atOnce());
    ASSERT_TRUE(rig.settled(later));
    EXPECT_TRUE(later.get());
    EXPECT_EQ(rig.player->entryID(), two);

    // The first reading's file comes last: opened, it is stopped at once.
    slow->made.first.resolve(true);
    ASSERT_TRUE(rig.settled(earlier));
    // Being overtaken is no failure, so the older call answers true although its reading was never
    // loaded.
    EXPECT_TRUE(earlier.get());
    EXPECT_EQ(rig.player->entryID(), two);
    EXPECT_EQ(rig.player->playback(), second);

    // Nothing of the first reaches the owner, even if its player talks.
    const auto both = [&](const std::shared_ptr<FakeFile>& file) {
        // The player may never have set a listener on the dropped file, so each callback is
        // checked before it is called.
        if (file->listener.finished) file->listener.finished(true);
        if (file->listener.decodeError) file->listener.decodeError("bad");
    };
    both(first);
    rig.pump();
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(rig.ends.empty());
    EXPECT_EQ(rig.player->entryID(), two);

    // Two plays where the first is opened after the second: the same.
    Rig again;
    const auto a = again.file();
    const auto b = again.file();
    const auto racing = again.start(one, std::nullopt, atOnce());
    const auto winning = again.start(two, std::nullopt, atOnce());
    ASSERT_TRUE(again.settled(racing) && again.settled(winning));
    EXPECT_TRUE(racing.get() && winning.get());
    EXPECT_EQ(again.player->entryID(), two);
    EXPECT_EQ(again.player->playback(), b);
    // Here the older request took the first file, so the file has to be stopped when the newer one
    // wins. No unload is told for it, since it was never the loaded reading.
    EXPECT_TRUE(a->stopped);
    EXPECT_EQ(again.unloads.size(), 0U);
}

TEST(ReadingPlayer, AFileThatGivesNothingAnswersFalseUnlessANewerRequestCame) {
    Rig rig;
    EXPECT_FALSE(rig.play(UUID::random(), std::nullopt, nothing()));

    // A pause with nothing playing is still a request.
    const auto gate = std::make_shared<Gate>();
    // The gate will give no file, which alone would answer false; the pause below makes the
    // request outdated, and the answer becomes true.
    gate->opens = false;
    const auto task = rig.start(UUID::random(), std::nullopt, through(gate));
    rig.pump();
    rig.player->pause();
    gate->made.first.resolve(true);
    ASSERT_TRUE(rig.settled(task));
    EXPECT_TRUE(task.get());

    // So is a pause for a file that does open: it is dropped unopened.
    const auto opening = std::make_shared<Gate>();
    // A file is ready, so the count of 0 below shows that the descriptor was dropped before it was
    // turned into a playback.
    rig.file();
    const auto dropped = rig.start(UUID::random(), std::nullopt, through(opening));
    rig.pump();
    rig.player->pause();
    opening->made.first.resolve(true);
    ASSERT_TRUE(rig.settled(dropped));
    EXPECT_TRUE(dropped.get());
    EXPECT_EQ(rig.opens, 0U);
    EXPECT_FALSE(rig.player->entryID().has_value());
}

TEST(ReadingPlayer, FailuresAtTheStartAreThrownAndLeaveNothingLoaded) {
    Rig rig;
    const UUID loaded = UUID::random();
    rig.file();
    ASSERT_TRUE(rig.play(loaded, std::nullopt, atOnce()));

    // A playback that refuses to start: the one before is unloaded anyway.
    rig.file()->refuses = true;
    EXPECT_EQ(rig.playError(UUID::random(), atOnce()), "The audio could not start playing.");
    EXPECT_FALSE(rig.player->entryID().has_value());
    // The second file was opened before it refused to start, so it must be stopped too.
    EXPECT_TRUE(rig.files[1]->stopped);
    // Only the reading that had been playing is told as unloaded; the one that never started is
    // not in the list.
    EXPECT_EQ(rig.unloads, std::vector<UUID>{loaded});

    // The opening's own error comes through unchanged.
    rig.openError = "The file is not audio.";
    EXPECT_EQ(rig.playError(UUID::random(), atOnce()), "The file is not audio.");
    EXPECT_FALSE(rig.player->entryID().has_value());
    // A failed start is thrown to the caller of play() and is not sent to onError as well, so it
    // is not told twice.
    EXPECT_TRUE(rig.errors.empty());
}

TEST(ReadingPlayer, PlaybackFailuresReachTheOwnerAsOneSentenceAndUnload) {
    struct Case {
        const char* name;
        // Each fault is applied to a reading already playing, through the fake file or through the
        // player.
        std::function<void(FakeFile&, Rig&, const UUID&)> fault;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"resume refused",
         [](FakeFile& file, Rig& rig, const UUID& id) {
             // The first toggle pauses while the file still obeys; only the second, which resumes,
             // meets the refusal.
             rig.player->toggleLoaded(id);
             file.refuses = true;
             rig.player->toggleLoaded(id);
         },
         "The audio could not continue playing."},
        {"stopped early", [](FakeFile& file, Rig&, const UUID&) { file.listener.finished(false); },
         "The audio stopped before its end: it could not be decoded."},
        {"decode error", [](FakeFile& file, Rig&, const UUID&) { file.listener.decodeError("bad packet"); },
         "The audio could not be decoded: bad packet"},
        {"decode error without words",
         [](FakeFile& file, Rig&, const UUID&) { file.listener.decodeError(std::nullopt); },
         "The audio could not be decoded."},
    };
    for (const Case& c : cases) {
        Rig rig;
        const auto file = rig.file();
        const UUID id = UUID::random();
        ASSERT_TRUE(rig.play(id, std::nullopt, atOnce()));
        c.fault(*file, rig, id);
        rig.pump();
        // The failure carries the id and the error only the sentence, but both are told once and
        // with the same words.
        EXPECT_EQ(rig.failures, (std::vector<std::pair<UUID, std::string>>{{id, c.message}})) << c.name;
        EXPECT_EQ(rig.errors, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(rig.unloads, std::vector<UUID>{id}) << c.name;
        EXPECT_FALSE(rig.player->entryID().has_value()) << c.name;
        EXPECT_TRUE(file->stopped) << c.name;
        // A broken playback is unloaded without being reported as ended, so the owner does not
        // take it for a reading heard to its end.
        EXPECT_TRUE(rig.ends.empty()) << c.name;
    }
}

TEST(ReadingPlayer, AFileThatPlaysToItsEndEndsTheReading) {
    Rig rig;
    const auto file = rig.file();
    const UUID id = UUID::random();
    ASSERT_TRUE(rig.play(id, std::nullopt, atOnce()));
    // The true means the end was really reached. The reading is then both ended and unloaded, each
    // once.
    file->listener.finished(true);
    rig.pump();
    EXPECT_EQ(rig.ends, std::vector<UUID>{id});
    EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
    EXPECT_TRUE(rig.errors.empty());
}

TEST(ReadingPlayer, AGrowingReadingEndsWithHowItsMakingEnded) {
    struct Case {
        ReadingPartFeed::End end;
        bool ended;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {ReadingPartFeed::End::stopped(), false, std::nullopt},
        {ReadingPartFeed::End::failed("The voice broke."), false,
         "The reading could not be finished: The voice broke."},
    };
    for (const Case& c : cases) {
        Rig rig;
        const auto feed = std::make_shared<ReadingPartFeed>();
        const UUID id = UUID::random();
        feed->add(rig.part(0, 1, 2400));
        rig.player->play(id, feed, atOnce());
        // Asked without pumping: a growing reading is loaded and ticking as soon as the call
        // returns.
        EXPECT_TRUE(rig.player->playsParts());
        EXPECT_TRUE(rig.player->isTicking());
        // The part is 2400 frames, 0.1 s; the extra 240 run past its end.
        rig.render(2400 + 240);
        // All that is made has been heard, yet the reading still counts as playing, because its
        // making has not ended.
        EXPECT_EQ(rig.player->position(), (ReadingPlayer::Position{0.1, 0.1, true}));
        feed->finish(c.end);
        rig.pump();
        EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
        EXPECT_EQ(rig.ends.size(), c.ended ? 1U : 0U);
        // A stopped making ends quietly; a failed one gives its reason after the player's own
        // words.
        EXPECT_EQ(rig.errors, c.error ? std::vector<std::string>{*c.error} : std::vector<std::string>{});
        EXPECT_FALSE(rig.player->isTicking());
    }
}

// A growing reading of four parts, three made, handed over to its finished
// file by a seek once its making has finished.
struct HandOver {
    // Only a reference, so the Rig must be declared before this and outlive it.
    Rig& rig;
    std::shared_ptr<ReadingPartFeed> feed = std::make_shared<ReadingPartFeed>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    UUID id = UUID::random();

    explicit HandOver(Rig& given) : rig(given) {
        // Three parts of 4000 frames are 0.5 s of sound. The fourth never comes, so the rest of
        // the reading can only be heard from the finished file.
        for (int index = 0; index < 3; ++index) feed->add(rig.part(index, 4, ReadingPartFiles::markedFrames));
        rig.player->play(id, feed, through(gate));
        // 1200 frames are 0.05 s, so the playback stands inside the first part when the making
        // finishes.
        rig.render(1200);
    }

    // The making finished; a seek to 0.2 s hands the place over.
    void finish() {
        feed->finish(ReadingPartFeed::End::finished());
        // 0.2 s is frame 4800, inside the second part. The seek is accepted at once, while the
        // file waits at the gate.
        EXPECT_TRUE(rig.player->seek(id, 0.2));
        rig.pump();
    }
};

// The hand-over by whether it played and what the file does.
TEST(ReadingPlayer, AGrowingReadingContinuesInItsFinishedFileAtTheSamePlace) {
    struct Case {
        const char* name;
        bool paused;
        std::optional<double> seekDuring;
        bool fileOpens;
        bool fileRefuses;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"playing", false, std::nullopt, true, false, std::nullopt},
        {"paused", true, std::nullopt, true, false, std::nullopt},
        {"sought during the hand-over", false, 0.22, true, false, std::nullopt},
        {"no finished file", false, std::nullopt, false, false, "The finished audio file could not be opened."},
        {"finished file not opened", false, std::nullopt, true, false,
         "The finished audio file could not be opened."},
        {"refusing file", false, std::nullopt, true, true, "The audio could not continue playing."},
    };
    for (const Case& c : cases) {
        Rig rig;
        const auto file = rig.file();
        file->refuses = c.fileRefuses;
        // This case passes the gate with a valid descriptor and fails in the step after it, unlike
        // the case with no file at all.
        if (std::string(c.name) == "finished file not opened") rig.openError = "not audio";
        HandOver reading(rig);
        reading.gate->opens = c.fileOpens;
        // Paused before the hand-over starts, so the finished file must take over the pause as
        // well as the place.
        if (c.paused) rig.player->pause();
        reading.finish();
        // Until the gate opens, the parts remain the playback and can still be sought.
        EXPECT_TRUE(rig.player->playsParts()) << c.name;
        if (c.seekDuring) EXPECT_TRUE(rig.player->seek(reading.id, *c.seekDuring)) << c.name;
        reading.gate->made.first.resolve(true);
        rig.pump();
        if (c.error) {
            // Both kinds of failed opening give the same sentence; the words "not audio" are not
            // passed on, whereas an error at the start comes through unchanged.
            EXPECT_EQ(rig.errors, std::vector<std::string>{*c.error}) << c.name;
            EXPECT_EQ(rig.failures.size(), 1U) << c.name;
            EXPECT_FALSE(rig.player->entryID().has_value()) << c.name;
            EXPECT_EQ(rig.unloads, std::vector<UUID>{reading.id}) << c.name;
            continue;
        }
        EXPECT_TRUE(rig.errors.empty()) << c.name;
        EXPECT_EQ(rig.player->entryID(), reading.id) << c.name;
        EXPECT_EQ(rig.player->playback(), file) << c.name;
        EXPECT_FALSE(rig.player->playsParts()) << c.name;
        // The file is sought exactly once, to the latest place asked for: 0.22 if there was a seek
        // during the hand-over, otherwise 0.2.
        EXPECT_EQ(file->seeks, std::vector<double>{c.seekDuring.value_or(0.2)}) << c.name;
        EXPECT_EQ(file->playing, !c.paused) << c.name;
        EXPECT_EQ(rig.player->isTicking(), !c.paused) << c.name;
        // The reading stays loaded under the same id while its playback is exchanged, so the owner
        // is told of no unload.
        EXPECT_TRUE(rig.unloads.empty()) << c.name;
    }
}

TEST(ReadingPlayer, AHandOverForAReadingNoLongerLoadedStopsWhatItOpened) {
    Rig rig;
    const auto handed = rig.file();
    HandOver reading(rig);
    reading.finish();
    // Stopped while the opening still waits at the gate, so the file arrives for a reading that is
    // gone.
    rig.player->stop();
    reading.gate->made.first.resolve(true);
    rig.pump();
    // Nobody else holds the opened file, so the hand-over has to stop it itself, and does so
    // without an error.
    EXPECT_TRUE(handed->stopped);
    EXPECT_FALSE(rig.player->entryID().has_value());
    EXPECT_TRUE(rig.errors.empty());
}

TEST(ReadingPlayer, AGrowingReadingHeardToItsEndEndsWhenItsMakingFinishes) {
    Rig rig;
    const auto feed = std::make_shared<ReadingPartFeed>();
    const UUID id = UUID::random();
    feed->add(rig.part(0, 1, 2400));
    // The opener would give no file, so the empty error list shows that no hand-over was tried:
    // nothing was left to hear.
    rig.player->play(id, feed, nothing());
    rig.render(2400 + 240);
    feed->finish(ReadingPartFeed::End::finished());
    rig.pump();
    // The end is told only now, after the making finished, and not when the last frame was heard.
    EXPECT_EQ(rig.ends, std::vector<UUID>{id});
    EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
    EXPECT_TRUE(rig.errors.empty());
}

}  // namespace ReadingPlayerTests
}  // namespace auren
