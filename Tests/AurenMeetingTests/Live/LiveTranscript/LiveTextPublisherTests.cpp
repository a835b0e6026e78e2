/*
 * Checks when LiveTextPublisher writes live.json and what each write holds. set replaces the
 * segments of one track, and a write carries the newest state of all tracks together, no sooner
 * than one interval after the last. Most tests pass a WriteLog as the file writer, so writes can
 * be counted and timed without a disk; the last two write a real file. close ends publishing and
 * removes the file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace LiveTextPublisherTests {

using namespace std::chrono_literals;
using namespace auren::testsupport;

// Each segment lasts one second on the mic track, whichever track name it is later published
// under.
TranscriptSegment segment(std::string id, double start, std::string text) {
    return TranscriptSegment{std::move(id), start, start + 1, std::move(text), {}, "mic"};
}

// Records every write with the times it started and ended.
class WriteLog {
public:
    struct Write {
        LiveTextFile file;
        BootClock::time_point started;
        BootClock::time_point ended;
    };

    // The first failingCalls calls throw and leave no entry in writes_, though they are counted.
    // The returned function keeps a pointer to this log, so the log is declared before the
    // publisher and outlives it.
    LiveTextPublisher::FileWrite writer(int failingCalls = 0) {
        return [this, failingCalls](const LiveTextFile& file, const std::filesystem::path&) {
            const auto started = BootClock::now();
            std::lock_guard lock(mutex_);
            ++calls_;
            // Wakes awaitCalls before a possible throw; otherwise a failing call would go
            // unnoticed until the wait ran out.
            changed_.notify_all();
            if (calls_ <= failingCalls) throw std::runtime_error("disk full");
            writes_.push_back({file, started, BootClock::now()});
            changed_.notify_all();
        };
    }

    // Waits (10 s at most) until `count` writes have succeeded.
    std::vector<Write> awaitWrites(std::size_t count) {
        std::unique_lock lock(mutex_);
        // After a timeout this returns fewer writes than asked for, so callers check the size
        // before they index.
        changed_.wait_for(lock, 10s, [&] { return writes_.size() >= count; });
        return writes_;
    }

    // Waits (10 s at most) until the writer was called `count` times.
    void awaitCalls(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return calls_ >= count; });
    }

    std::vector<Write> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::vector<Write> writes_;
};

// The first state is written at once and starts the pause. The 20 versions and the system track
// then share the second write, which holds just the last of them, version 19.
TEST(LiveTextPublisher, WritesTheNewestStateAtMostOncePerInterval) {
    WriteLog log;
    auto publisher = LiveTextPublisher::make("/unused/live.json", LiveTextPublisher::interval, WorkerPool::current(),
                                             testsupport::testEnv(), log.writer());

    publisher->set("mic", {segment("a", 0, "one")});
    // The burst must begin after this write, or some of it could end up in the first file.
    ASSERT_EQ(log.awaitWrites(1).size(), 1u);
    // Changes that arrive during the pause are collected into one write.
    for (int i = 0; i < 20; ++i) publisher->set("mic", {segment("a", 0, "version " + std::to_string(i))});
    publisher->set("system", {segment("s", 4, "other track")});
    const auto writes = log.awaitWrites(2);
    publisher->close();

    ASSERT_EQ(log.writes().size(), 2u);
    EXPECT_EQ(writes[0].file.sequence, 1);
    EXPECT_EQ(writes[1].file.sequence, 2);
    EXPECT_EQ(writes[0].file.schemaVersion, 1);
    EXPECT_EQ(writes[0].file.volatileSegments.at("mic")[0].text, "one");
    EXPECT_EQ(writes[1].file.volatileSegments.at("mic")[0].text, "version 19");
    EXPECT_EQ(writes[1].file.volatileSegments.at("system")[0].text, "other track");
    // The pause is measured from the end of one write to the start of the next, so a slow write
    // does not shorten it.
    EXPECT_GE(writes[1].started - writes[0].ended, LiveTextPublisher::interval);
}

// A set that leaves the state as it was causes no write. The short interval keeps the pause from
// hiding the changes for long.
TEST(LiveTextPublisher, WritesOnlyWhatChanges) {
    WriteLog log;
    auto publisher =
        LiveTextPublisher::make("/unused/live.json", 1ms, WorkerPool::current(), testsupport::testEnv(), log.writer());

    publisher->set("mic", {segment("a", 0, "one")});
    ASSERT_EQ(log.awaitWrites(1).size(), 1u);
    publisher->set("mic", {segment("a", 0, "one")});  // the same segments
    publisher->set("system", {});                      // a track that had none
    publisher->set("mic", {});                         // the track had segments: it goes
    const auto writes = log.awaitWrites(2);
    publisher->close();

    ASSERT_EQ(log.writes().size(), 2u);
    // Clearing a track removes its key, so the map is empty and holds no empty list under mic.
    EXPECT_TRUE(writes[1].file.volatileSegments.empty());
    EXPECT_EQ(writes[1].file.sequence, 2);
}

// No retry is needed, because each write holds the whole state: the write caused by system brings
// mic along.
TEST(LiveTextPublisher, AFailedWriteIsDroppedAndTheNextWriteHoldsEverything) {
    WriteLog log;
    auto publisher =
        LiveTextPublisher::make("/unused/live.json", 1ms, WorkerPool::current(), testsupport::testEnv(), log.writer(1));

    publisher->set("mic", {segment("a", 0, "one")});
    // The failing call must come first. If both sets fell into it, no later change would cause a
    // write that succeeds.
    log.awaitCalls(1);
    publisher->set("system", {segment("s", 0, "other track")});
    const auto writes = log.awaitWrites(1);
    publisher->close();

    ASSERT_EQ(writes.size(), 1u);
    // The failed write used up sequence 1, so readers may see gaps in the numbers.
    EXPECT_EQ(writes[0].file.sequence, 2);
    EXPECT_EQ(writes[0].file.volatileSegments.count("mic"), 1u);
    EXPECT_EQ(writes[0].file.volatileSegments.count("system"), 1u);
}

TEST(LiveTextPublisher, CloseRemovesTheFileAndEndsPublishing) {
    TemporaryFolder session;
    auto publisher = LiveTextPublisher::make(session.path(), WorkerPool::current(), testsupport::testEnv());

    publisher->set("mic", {segment("a", 0, "one")});
    // The result of the wait is not checked here, since the read that follows shows whether the
    // file came.
    waitUntil([&] { return LiveTextFile::read(session.path(), testsupport::testEnv()).has_value(); });
    const auto file = LiveTextFile::read(session.path(), testsupport::testEnv());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->sequence, 1);
    EXPECT_EQ(file->volatileSegments.at("mic")[0].text, "one");
    // Only the owner may read or write the file, as it holds what was said.
    EXPECT_EQ(permissionsOf(session / "live.json"), 0600u);

    // Closed during the pause after that write: no further write.
    publisher->set("mic", {segment("a", 0, "two")});
    publisher->close();
    EXPECT_FALSE(entryExists(session / "live.json"));

    // A set after close is ignored, and destroying the publisher must not bring the file back.
    publisher->set("mic", {segment("a", 0, "three")});
    publisher.reset();
    EXPECT_FALSE(entryExists(session / "live.json"));
    // The empty folder also shows that no temporary file was left behind.
    EXPECT_EQ(namesIn(session.path()), std::vector<std::string>{});
}

TEST(LiveTextPublisher, DatesEachFileOnTheEnvironmentItIsMadeWith) {
    TemporaryFolder session;
    SystemEnv env;
    // A fixed clock in whole seconds, so the date survives the file's format exactly. The file is
    // read back with another environment, so a match shows the date came from the publisher's.
    env.wallNow = [] { return dateFromUnixSeconds(1600000000); };
    auto publisher = LiveTextPublisher::make(session.path(), WorkerPool::current(), env);
    publisher->set("mic", {segment("a", 0, "one")});
    waitUntil([&] { return LiveTextFile::read(session.path(), testsupport::testEnv()).has_value(); });
    const auto file = LiveTextFile::read(session.path(), testsupport::testEnv());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->updatedAt, dateFromUnixSeconds(1600000000));
    publisher->close();
}

}  // namespace LiveTextPublisherTests
}  // namespace auren
