/*
 * Plays real audio through the reading player and checks what it reports and which file
 * descriptors it holds. Rig writes tones as part files, joins them into one book and builds a
 * player whose jobs run on this thread's event loop. A test starts playback, then calls
 * eventsUntil to run that loop until a condition holds, since the player's jobs and callbacks need
 * it running. The callbacks append to Rig's vectors, which the tests compare with positions, ids
 * and errors. Books are opened through verifiedOpen, which is given the identity taken when the
 * file was written.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingLibrary/ReadingOutputStatus.hpp"
#include "AurenContent/ReadingMedia/OpenAudio.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenSynthesis/AudioBook/AudioBookWriter.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechFileWriter.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined only where the compiler reports AddressSanitizer, which is when the LeakSanitizer calls
// in MediaOpenLeaks can be linked. The check is nested because a preprocessor without
// __has_feature could not parse the call in a joined condition.
#define AUREN_READING_MEDIA_LSAN 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace auren {
namespace ReadingMediaTests {

// Samples per second of the tones and part files; with it aacFrame comes to 1024 / 22050, about
// 0.046 seconds.
constexpr double rate = 22050;
// One AAC frame of the finished file.
constexpr double aacFrame = 1024 / rate;

// One sound server and one off-screen application for the whole program
// (Qt's audio keeps the server it first reached), played through Qt
// Multimedia's FFmpeg backend.
QGuiApplication& application() {
    // The lambda runs on the first call only, and later calls return the same pointer. The
    // variables are set before the application is constructed because Qt picks its platform plugin
    // there. The 0 keeps a media backend already set in the environment, while the 1 forces the
    // off-screen platform. The application is never deleted.
    static QGuiApplication* made = [] {
        ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Started before the application exists, so that Qt's audio finds this server when it
        // first connects.
        static testsupport::PrivatePulseServer& server = testsupport::PrivatePulseServer::forTheProgram();
        (void)server;
        // Static because QGuiApplication keeps references to argc and argv, which must stay valid
        // for as long as it lives.
        static int argc = 1;
        static char name[] = "AurenContentMediaTests";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    return *made;
}

// While it lives, what this thread allocates is not reported as leaked: Qt
// 6.4's FFmpeg media plugin leaks a codec option dictionary every time its
// player opens a file.
struct MediaOpenLeaks {
#ifdef AUREN_READING_MEDIA_LSAN
    // Both calls act on the calling thread alone and must be paired there, so the guard has to be
    // destroyed on the thread that made it.
    MediaOpenLeaks() { __lsan_disable(); }
    ~MediaOpenLeaks() { __lsan_enable(); }
#else
    MediaOpenLeaks() {}  // without LeakSanitizer, nothing to hold
#endif
    // A copy would call __lsan_enable a second time without a matching disable.
    MediaOpenLeaks(const MediaOpenLeaks&) = delete;
    MediaOpenLeaks& operator=(const MediaOpenLeaks&) = delete;
};

// The GUI thread's event loop as the player's executor.
class EventLoopExecutor final : public Executor {
public:
    // The context object belongs to the thread that constructs the executor, and posted jobs run
    // on that thread. The executor must therefore be made on the thread whose event loop the tests
    // run.
    explicit EventLoopExecutor(WorkerPool& workers) : workers_(&workers), context_(std::make_unique<QObject>()) {}
    void post(std::function<void()> job) override {
        // Queued even when the caller is already on the loop's thread, so a job never runs inside
        // post. Jobs still waiting when the context object is destroyed are dropped by Qt.
        QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
    }
    WorkerPool* workers() const noexcept override { return workers_; }

private:
    // Borrowed: the pool has to outlive the executor's use of it.
    WorkerPool* const workers_;
    std::unique_ptr<QObject> context_;
};

// Runs the event loop until `done` holds; false after a minute.
bool eventsUntil(const std::function<bool()>& done) {
    // The steady clock keeps a change of the system time from shortening or stretching the minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is tested before any event is handled, so one that already holds returns true
    // without running a job.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The descriptors of this process open on `path`.
int descriptorsOn(const std::filesystem::path& path) {
    // Each entry of /proc/self/fd is a link to what the descriptor has open. The comparison is
    // exact, so `path` must be absolute and free of links; a file since deleted or replaced no
    // longer matches.
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor can close between being listed and being read. Its link then reads as an
        // empty path and is not counted.
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == path) ++count;
    }
    return count;
}

std::vector<float> tone(double seconds, double frequency) {
    // Rounded to whole samples: 0.6 seconds gives 13,230.
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (std::size_t frame = 0; frame < samples.size(); ++frame) {
        samples[frame] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / rate));
    }
    return samples;
}

// Takes its arguments by value because a coroutine can outlive the call that started it;
// references could dangle by the time the worker runs the job. The job gets its own copies for the
// same reason.
Task<UniqueFD> verifiedOpen(std::string path, ExclusivePublisher::FileIdentity identity) {
    Task<UniqueFD> opening =
        offMain([path, identity](std::stop_token) { return ReadingLibrary::openVerified(path, identity); });
    co_return co_await std::move(opening);
}

// A reading's parts written as the pipeline writes them and its finished
// audio book joined from them by the writer; a player on the event loop.
struct Rig {
    // Members are destroyed in reverse order, so the folder is removed last, after the player, the
    // executor and the workers that may still use its files.
    testsupport::TemporaryFolder folder;
    WorkerPool workers{2, "auren-rmedia"};
    std::shared_ptr<EventLoopExecutor> main;
    std::vector<ReadingMadePart> parts;
    std::filesystem::path book;
    ExclusivePublisher::FileIdentity identity;
    std::shared_ptr<ReadingPlayer> player;
    // Filled together in onChange, so the same index in ticks and tickTimes is one report: the
    // position and when it came.
    std::vector<double> ticks;
    std::vector<std::chrono::steady_clock::time_point> tickTimes;
    std::vector<std::string> errors;
    std::vector<UUID> unloads;
    std::vector<UUID> ends;

    explicit Rig(const std::vector<double>& seconds) {
        // Comes first because the executor's object and the player's audio need the application.
        application();
        main = std::make_shared<EventLoopExecutor>(workers);
        std::vector<AudioBookPart> bookParts;
        for (std::size_t index = 0; index < seconds.size(); ++index) {
            const auto url = folder / ("part" + std::to_string(index + 1) + ".caf");
            NaturalSpeechFileWriter writer(NaturalSpeechFileWriter::Request{url, rate, &testsupport::testEnv(), {}});
            // A different pitch for each part: 330 Hz, then 440, then 550.
            writer.append(tone(seconds[index], 330.0 + 110.0 * static_cast<double>(index)));
            writer.close();
            // Silence goes before each part but the first. A book therefore lasts the sum of its
            // parts plus 0.2 seconds per join: parts of 20 and 20 make 40.2.
            const double silence = index == 0 ? 0 : 0.2;
            parts.push_back(ReadingMadePart{static_cast<std::int64_t>(index), static_cast<std::int64_t>(seconds.size()),
                                            url, seconds[index], silence});
            bookParts.push_back(AudioBookPart{url, silence});
        }
        book = folder / "Reading.m4a";
        AudioBookWriter::write(bookParts, AudioBookMetadata{"Reading", std::nullopt, "en", ""}, book,
                               testsupport::testEnv());
        // Taken once the book is complete. A file put at the same path later has another identity,
        // which is what the swap test relies on.
        identity = ExclusivePublisher::FileIdentity::lookup(book).value();
        player = ReadingPlayer::make({
            .main = main,
            .timer = workers.timer(),
            .open =
                [](UniqueFD descriptor) {
                    // Declared ahead of the return so that it lives until openAudio has finished,
                    // on whichever thread the player calls this.
                    const MediaOpenLeaks quiet;
                    return openAudio(std::move(descriptor));
                },
            .makeOutput = [this] { return EngineSegmentOutput::make({main, false}); },
            .read = readPart,
        });
        // A change that leaves the player without a position records no tick.
        player->onChange = [this] {
            if (const auto position = player->position()) {
                ticks.push_back(position->current);
                tickTimes.push_back(std::chrono::steady_clock::now());
            }
        };
        player->onError = [this](const std::string& message) { errors.push_back(message); };
        player->onUnloaded = [this](const UUID& id) { unloads.push_back(id); };
        player->onEnded = [this](const UUID& id) { ends.push_back(id); };
    }

    // Unloads while all members still exist. The callbacks write to vectors declared after the
    // player, which would already be gone by the time the player itself is destroyed.
    ~Rig() { player->unload(); }

    // The opener holds copies of the path and identity, so it does not depend on the Rig. It
    // carries the identity recorded at construction, not the one found when it is called.
    ReadingPlayer::FileOpener finished() const {
        return [path = book.string(), id = identity] { return verifiedOpen(path, id); };
    }

    bool play(const UUID& id, std::optional<double> from, ReadingPlayer::FileOpener file) {
        // The task needs jobs run by this very thread's loop, so blocking on it would stall both;
        // the loop is run until it finishes. get() then hands on the result or rethrows.
        const auto task = launch(main, player->play(id, from, std::move(file)));
        EXPECT_TRUE(eventsUntil([&] { return task.isFinished(); }));
        return task.get();
    }
};

TEST(ReadingMedia, AFinishedReadingPlaysFromTheStartTicksAndSeeks) {
    Rig rig({20, 20});
    const UUID id = UUID::random();
    ASSERT_TRUE(rig.play(id, std::nullopt, rig.finished()));
    ASSERT_TRUE(rig.player->isPlaying());
    EXPECT_FALSE(rig.player->playsParts());
    const auto position = rig.player->position();
    ASSERT_TRUE(position.has_value());
    EXPECT_LT(position->current, 0.25);
    EXPECT_NEAR(position->duration, 40.2, 0.2);
    EXPECT_EQ(descriptorsOn(rig.book), 1);

    // A position every half second while it plays, moving on with the sound
    // once the sound server has started the stream.
    ASSERT_TRUE(eventsUntil([&] { return rig.ticks.back() > 1.0; }));
    // Index of the newest tick. Waiting for first + 4 entries guarantees indices first to first +
    // 3, which gives three gaps to measure.
    const std::size_t first = rig.ticks.size() - 1;
    ASSERT_TRUE(eventsUntil([&] { return rig.ticks.size() >= first + 4; }));
    for (std::size_t tick = first + 1; tick <= first + 3; ++tick) {
        const std::chrono::duration<double> apart = rig.tickTimes[tick] - rig.tickTimes[tick - 1];
        EXPECT_GT(apart.count(), 0.45) << tick;
        EXPECT_LT(apart.count(), 1.5) << tick;
        EXPECT_GE(rig.ticks[tick], rig.ticks[tick - 1]) << tick;
    }
    // Three gaps of about half a second are near 1.5 seconds of sound; the wide bounds allow for a
    // busy machine.
    const double moved = rig.ticks[first + 3] - rig.ticks[first];
    EXPECT_GT(moved, 0.6);
    EXPECT_LT(moved, 3.0);

    EXPECT_TRUE(rig.player->seek(id, 30));
    // Read before the event loop runs again, so the new place must show as soon as seek returns.
    EXPECT_NEAR(rig.player->position()->current, 30, 0.001);
    // Counted after the seek, so the two ticks awaited next both belong to the new place. Two half
    // seconds from 30 end near 31, below the limit of 32.
    const std::size_t sought = rig.ticks.size();
    ASSERT_TRUE(eventsUntil([&] { return rig.ticks.size() >= sought + 2; }));
    EXPECT_GE(rig.ticks.back(), 30);
    EXPECT_LT(rig.ticks.back(), 32);

    // Unloading ends the ticker and lets the file go.
    rig.player->unload();
    EXPECT_FALSE(rig.player->isTicking());
    EXPECT_TRUE(eventsUntil([&] { return descriptorsOn(rig.book) == 0; }));
    EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
    EXPECT_TRUE(rig.errors.empty());
}

TEST(ReadingMedia, AFinishedReadingPlayedToItsEndEndsAndLetsItsFileGo) {
    Rig rig({0.5});
    const UUID id = UUID::random();
    // Starting at 0.2 of 0.5 seconds leaves about 0.3 to play.
    ASSERT_TRUE(rig.play(id, 0.2, rig.finished()));
    EXPECT_NEAR(rig.player->position()->current, 0.2, 0.001);
    ASSERT_TRUE(eventsUntil([&] { return !rig.player->entryID(); }));
    // Reaching the end reports both an end and an unload, each exactly once, without unload being
    // called.
    EXPECT_EQ(rig.ends, std::vector<UUID>{id});
    EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_FALSE(rig.player->isTicking());
    EXPECT_EQ(descriptorsOn(rig.book), 0);
}

TEST(ReadingMedia, AGrowingReadingIsHandedOverToItsFinishedFileInPlace) {
    // Two parts made of three; the book holds all three.
    Rig rig({0.6, 0.6, 5});
    // The feed stays open with two parts in it, so the player cannot take them for the whole
    // reading yet. The third part is heard only from the book, and its 5 seconds leave time to
    // observe the handover.
    const auto feed = std::make_shared<ReadingPartFeed>();
    feed->add(rig.parts[0]);
    feed->add(rig.parts[1]);
    const UUID id = UUID::random();
    rig.player->play(id, feed, rig.finished());
    // Holding the part playback keeps it alive after the player has moved to the book, so its
    // handover place can still be asked for.
    const auto parts = std::dynamic_pointer_cast<PartQueuePlayback>(rig.player->playback());
    ASSERT_NE(parts, nullptr);
    ASSERT_TRUE(eventsUntil([&] { return rig.player->position()->current > 0.3; }));
    EXPECT_EQ(descriptorsOn(rig.book), 0);

    // Published: the parts play out, then the book goes on from there.
    feed->finish(ReadingPartFeed::End::finished());
    // Also stops when the player has dropped the reading, so a failed handover shows its error at
    // once instead of after a minute.
    ASSERT_TRUE(eventsUntil([&] { return !rig.player->playsParts() || !rig.player->entryID(); }));
    ASSERT_TRUE(rig.errors.empty()) << rig.errors.front();
    const std::optional<double> place = parts->handoverPlace();
    ASSERT_TRUE(place.has_value());
    // 0.6 for the first part, 0.2 of silence and 0.6 for the second make 1.4 seconds.
    EXPECT_NEAR(*place, 1.4, 0.001);
    // The last position reported may differ from the handover place by one AAC frame at most, so
    // listeners see no jump.
    EXPECT_NEAR(rig.ticks.back(), *place, aacFrame);
    EXPECT_EQ(rig.player->entryID(), id);
    EXPECT_TRUE(rig.player->isPlaying());
    EXPECT_EQ(descriptorsOn(rig.book), 1);
    const std::size_t handed = rig.ticks.size();
    ASSERT_TRUE(eventsUntil([&] { return rig.ticks.size() >= handed + 2; }));
    EXPECT_GT(rig.ticks.back(), *place);

    rig.player->unload();
    EXPECT_TRUE(eventsUntil([&] { return descriptorsOn(rig.book) == 0; }));
}

TEST(ReadingMedia, AFinishedFileSwappedAfterItWasVerifiedIsNotPlayed) {
    Rig rig({0.6, 0.6, 2});
    // The same bytes under a new identity.
    const auto copy = rig.folder / "copy.m4a";
    std::filesystem::copy_file(rig.book, copy);
    std::filesystem::rename(copy, rig.book);

    // A book that fails its identity check makes play return false; it does not throw.
    EXPECT_FALSE(rig.play(UUID::random(), std::nullopt, rig.finished()));
    EXPECT_FALSE(rig.player->entryID().has_value());

    // The same swapped book, now met at the handover: the part plays first, and finishing the feed
    // makes the player turn to the file. Here the failure arrives through onError, as no caller is
    // waiting for a result.
    const auto feed = std::make_shared<ReadingPartFeed>();
    feed->add(rig.parts[0]);
    const UUID id = UUID::random();
    rig.player->play(id, feed, rig.finished());
    feed->finish(ReadingPartFeed::End::finished());
    ASSERT_TRUE(eventsUntil([&] { return !rig.player->entryID(); }));
    EXPECT_EQ(rig.errors, std::vector<std::string>{"The finished audio file could not be opened."});
    // Only the second id is listed, so the refused play above loaded nothing that had to be
    // unloaded.
    EXPECT_EQ(rig.unloads, std::vector<UUID>{id});
    EXPECT_EQ(descriptorsOn(rig.book), 0);
}

TEST(ReadingMedia, AFileThatIsNotAudioIsRefusedWithThePlayersError) {
    Rig rig({1});
    const auto text = rig.folder / "notes.m4a";
    std::ofstream(text) << "These are not the sounds you are looking for.\n";
    // The identity matches this time, so the file opens and the refusal has to come from reading
    // it as audio.
    const auto identity = ExclusivePublisher::FileIdentity::lookup(text).value();
    const ReadingPlayer::FileOpener opener = [path = text.string(), identity] { return verifiedOpen(path, identity); };
    const auto task = launch(rig.main, rig.player->play(UUID::random(), std::nullopt, opener));
    ASSERT_TRUE(eventsUntil([&] { return task.isFinished(); }));
    // Stays empty if nothing is thrown, which fails the check below.
    std::string message;
    try {
        task.get();
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(rig.player->entryID().has_value());
    EXPECT_EQ(descriptorsOn(text), 0);
}

}  // namespace ReadingMediaTests
}  // namespace auren
