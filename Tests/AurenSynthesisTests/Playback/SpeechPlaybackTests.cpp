/*
 * Plays speech files and checks the lock that lets one playback at a time run for a user. Tests of
 * the lock's rules use SilentPlayer, which makes no sound, and the others use a private PulseAudio
 * server or the lack of one. A playback first checks its file, then its allowed wait, then takes
 * the lock and only then opens a player. Tests of a finished, failed or cancelled playback end by
 * taking the lock again to show that it was given back.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Playback/PulseFilePlayer.hpp"
#include "AurenSynthesis/Playback/SpeechPlayback.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace SpeechPlaybackTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

// A player that plays nothing and counts how often it was opened.
struct SilentPlayer final : SpeechPlayback::Player {
    void start() override {}
    std::int64_t playToEnd(const std::stop_token&) override { return 0; }
};

// Gives each test its own lock folder, so tests do not block one another or a real playback. The
// folder member comes first because the paths after it are built from it.
struct Playback {
    TemporaryFolder folder;
    fs::path file = folder / "speech.wav";
    fs::path lockFolder = folder / "locks";
    SystemEnv env = SystemEnv::system();
    std::atomic<int> opened{0};

    Playback() {
        fs::create_directory(lockFolder);
        // Enough for the check that the file exists, but not playable audio; SilentPlayer never
        // reads it.
        testsupport::writeFile(file, "RIFF");
    }
    SpeechPlayback::LockRequest lock(double maxWait, std::stop_token stop = {}) const {
        return {maxWait, lockFolder, std::move(stop), env};
    }
    SpeechPlayback::PlayRequest silent(double maxWait) {
        // The count goes up when a player is made, so opened staying at 0 proves that playback was
        // given up before that point.
        return {file, lock(maxWait), [this](const fs::path&) {
                    ++opened;
                    return std::make_unique<SilentPlayer>();
                }};
    }
    fs::path lockPath() const { return SpeechPlayback::lockFile(lockFolder, ::getuid()); }
    // Tries once without waiting, so a lock still held shows at once as false.
    bool lockIsFree() const {
        auto held = SpeechPlayback::acquirePlaybackLock(lock(0));
        return held.has_value();
    }
};

TEST(SpeechPlayback, PlaysAFileToItsEndOnTheSoundServerAndFreesTheLock) {
    testsupport::PrivatePulseServer server;
    Playback playback;
    const auto tone = server.writeTone(440, 1.0, 0.5, 1, 24000);
    std::optional<std::int64_t> played;
    // The empty third field leaves the choice of player to the playback, which then uses the sound
    // server.
    SpeechPlayback::PlayRequest request{tone, playback.lock(0), {}, [&](std::int64_t frames) { played = frames; }};
    EXPECT_TRUE(SpeechPlayback::play(request));
    ASSERT_TRUE(played.has_value());
    // One second at 24000 frames a second.
    EXPECT_EQ(*played, 24000);  // the server read every frame before play returned
    struct stat status {};
    ASSERT_EQ(::stat(playback.lockPath().c_str(), &status), 0);
    // The mask drops the file type bits. The lock file outlives the playback: giving up the lock
    // does not delete it.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(playback.lockIsFree());
}

TEST(SpeechPlayback, WaitsForAnEarlierPlaybackOnlyAsLongAsAllowed) {
    Playback playback;
    // A lock of this kind belongs to the open file and not to the process, so a second opening in
    // this same test is refused as well.
    auto first = SpeechPlayback::acquirePlaybackLock(playback.lock(0));
    ASSERT_TRUE(first.has_value());

    // Without a wait the second is skipped after one try, unplayed.
    std::atomic<int> tries{0};
    // Counts only attempts to take the lock, not its release, and still does the real locking.
    playback.env.files.lock = [&](int fd, int operation) {
        if ((operation & LOCK_EX) != 0) ++tries;
        return FileSteps::systemLock(fd, operation);
    };
    EXPECT_FALSE(SpeechPlayback::play(playback.silent(0)));
    EXPECT_EQ(tries.load(), 1);
    EXPECT_EQ(playback.opened.load(), 0);

    // With 0.3 s it plays once the first ends early, after its first busy try.
    tries = 0;
    // Waiting for the first try makes sure that the lock is found busy once. Released any earlier,
    // it could be free at once and the wait would go untested.
    std::thread firstEnds([&] {
        while (tries.load() < 1) std::this_thread::yield();
        SpeechPlayback::releasePlaybackLock(std::move(*first), playback.env);
    });
    EXPECT_TRUE(SpeechPlayback::play(playback.silent(0.3)));
    firstEnds.join();
    EXPECT_EQ(playback.opened.load(), 1);
    EXPECT_TRUE(playback.lockIsFree());
}

TEST(SpeechPlayback, ALockGotOnlyAfterTheWaitRanOutIsGivenBack) {
    Playback playback;
    auto now = BootClock::time_point{};
    // Each reading is 100 ms after the last, so by the second one the allowed 50 ms are over,
    // although nobody else holds the lock.
    playback.env.bootNow = [&now] { return now += std::chrono::milliseconds(100); };
    EXPECT_FALSE(SpeechPlayback::acquirePlaybackLock(playback.lock(0.05)).has_value());
    playback.env.bootNow = BootClock::now;
    EXPECT_TRUE(playback.lockIsFree());
}

TEST(SpeechPlayback, RefusesBadWaitsAndLockFilesThatAreNotOurs) {
    struct Case {
        const char* name;
        double maxWait;
        std::function<void(Playback&)> prepare;
        std::string message;
    };
    const std::string badWait = "Playback maxWait must be finite and nonnegative.";
    const std::string notOurs = "Playback lock is not a regular file owned by this user.";
    const std::vector<Case> cases{
        {"negative", -1, {}, badWait},
        {"infinite", std::numeric_limits<double>::infinity(), {}, badWait},
        {"not a number", std::nan(""), {}, badWait},
        {"symbolic link", 0,
         [](Playback& p) {
             // The target is an ordinary file of this user, so only the link itself can be the
             // reason for the refusal.
             testsupport::writeFile(p.folder / "target", "");
             fs::create_symlink(p.folder / "target", p.lockPath());
         },
         notOurs},
        {"folder", 0, [](Playback& p) { fs::create_directory(p.lockPath()); }, notOurs},
        {"named pipe", 0, [](Playback& p) { ASSERT_EQ(::mkfifo(p.lockPath().c_str(), 0600), 0); }, notOurs},
        {"another user's", 0,
         [](Playback& p) {
             // The file is really ours, but the playback is told that the user id is one higher.
             // It looks for that user's lock file and finds an owner that does not match.
             const uid_t other = ::getuid() + 1;
             p.env.effectiveUser = [other] { return other; };
             testsupport::writeFile(SpeechPlayback::lockFile(p.lockFolder, other), "");
         },
         notOurs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Playback playback;
        // The bad waits have nothing to prepare, and calling an empty std::function would throw.
        if (c.prepare) c.prepare(playback);
        EXPECT_EQ(thrownMessage([&] { SpeechPlayback::play(playback.silent(c.maxWait)); }), c.message);
        EXPECT_EQ(playback.opened.load(), 0);
        if (c.message == badWait) EXPECT_TRUE(fs::is_empty(playback.lockFolder));  // checked before opening
    }
}

TEST(SpeechPlayback, AMissingFileIsReportedBeforeTheWaitAndLeavesTheLockAlone) {
    Playback playback;
    // The wait of -1 is invalid too, so getting the message about the file shows which check comes
    // first.
    auto request = playback.silent(-1);
    request.file = playback.folder / "gone.wav";
    EXPECT_EQ(thrownMessage([&] { SpeechPlayback::play(request); }),
              "Speech playback file does not exist: " + request.file.string());
    EXPECT_TRUE(fs::is_empty(playback.lockFolder));
}

TEST(SpeechPlayback, WithoutASoundServerPlaybackCannotStartAndTheLockIsFreed) {
    Playback playback;
    const auto tone = playback.folder / "tone.wav";
    {
        testsupport::PrivatePulseServer server;  // only for its tone writer
        fs::copy_file(server.writeTone(440, 0.2, 0.5, 1, 24000), tone);
    }
    // Points the PulseAudio client at a socket that does not exist, so it cannot connect.
    testsupport::EnvironmentScope environment("PULSE_SERVER", "unix:" + (playback.folder / "no-server").string());
    SpeechPlayback::PlayRequest request{tone, playback.lock(0)};
    EXPECT_EQ(thrownMessage([&] { SpeechPlayback::play(request); }), "Audio playback could not start.");
    EXPECT_TRUE(playback.lockIsFree());
}

TEST(SpeechPlayback, AFileThatIsNotAudioFailsWithTheFilesErrorAndFreesTheLock) {
    Playback playback;  // its file holds four bytes of text
    const auto message = thrownMessage([&] { SpeechPlayback::play({playback.file, playback.lock(0)}); });
    // Compares only the start of the message, as the rest may vary.
    EXPECT_EQ(message.rfind("Cannot read the audio file", 0), 0u) << message;
    EXPECT_TRUE(playback.lockIsFree());
}

// The sound server's player, asking for a stop as soon as it has started.
struct StoppedPlayer final : SpeechPlayback::Player {
    StoppedPlayer(const fs::path& file, std::stop_source& stop) : player(file), stop(stop) {}
    // The stop comes after start has returned, so it always meets a sound under way, with no
    // timing to guess.
    void start() override {
        player.start();
        stop.request_stop();
    }
    std::int64_t playToEnd(const std::stop_token& token) override { return player.playToEnd(token); }
    PulseFilePlayer player;
    std::stop_source& stop;
};

TEST(SpeechPlayback, CancellingStopsTheSoundAndFreesTheLock) {
    testsupport::PrivatePulseServer server;
    Playback playback;
    // Five seconds, so that the sound is far from its end when the stop arrives.
    const auto tone = server.writeTone(440, 5.0, 0.5, 1, 24000);
    const auto streamsBefore = server.listShort("sink-inputs").size();  // the sine microphone's own
    std::stop_source stop;
    SpeechPlayback::PlayRequest request{
        tone, playback.lock(0, stop.get_token()),
        [&](const fs::path& file) { return std::make_unique<StoppedPlayer>(file, stop); }};
    EXPECT_THROW(SpeechPlayback::play(request), CancellationError);
    EXPECT_TRUE(playback.lockIsFree());
    // The server may drop the stream a moment after play has thrown, so the count is polled until
    // it is back where it began.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.listShort("sink-inputs").size() == streamsBefore; }));
}

}  // namespace SpeechPlaybackTests
}  // namespace auren
