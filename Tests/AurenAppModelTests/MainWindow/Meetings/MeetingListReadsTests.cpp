#include "AurenAppModel/MainWindow/Meetings/MeetingListReads.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MeetingListReadsTests {

SessionSummary listed(const std::string& id) {
    SessionSummary row;
    row.id = id;
    row.directory = "/sessions/" + id + ".auren";
    row.state = SessionState::complete;
    return row;
}

// The reads over a catalog whose listing waits at `gate` while `holding`,
// with a main executor the test pumps and a defaults folder of its own.
struct ReadsFixture {
    testsupport::TemporaryFolder scratch;
    WorkerPool workers{2, "meeting-reads-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<testsupport::TestGate> gate = std::make_shared<testsupport::TestGate>();
    std::atomic<bool> holding = false;
    std::atomic<int> listings = 0;
    std::set<std::string> running;
    std::vector<int> ended;
    // The last read's cache, held by the read alone: gone once it ended.
    std::weak_ptr<SessionCatalogCache> lastCache;
    std::unique_ptr<MeetingListReads> reads;

    ReadsFixture() {
        std::filesystem::create_directories(scratch / "config");
        MeetingCatalogRead::Dependencies catalog{
            .list =
                [this](const std::filesystem::path&, Date, SessionCatalogCache&) {
                    ++listings;
                    if (holding) gate->wait();
                    return std::vector<SessionSummary>{listed("S1"), listed("S2")};
                },
            .checkLanguages = [](std::vector<SessionSummary> rows, std::stop_token) { return rows; },
            .people = [] { return MeetingCatalogRead::People{}; },
            .exportsMatchLabels = [](const std::filesystem::path&, const MeetingCatalogRead::People&) { return true; },
            .progress = [](const std::filesystem::path&) { return std::optional<PostProcessingProgress>(); },
            .freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(); },
            .now = [] { return Date{}; },
        };
        reads = std::make_unique<MeetingListReads>(MeetingListReads::Request{
            .main = main,
            .catalog = catalog,
            .defaults = defaults(),
            .inputs =
                [this] {
                    auto cache = std::make_shared<SessionCatalogCache>();
                    lastCache = cache;
                    return MeetingCatalogRead::Request{
                        .root = "/sessions",
                        .catalogCache = cache,
                        .peopleCache = std::make_shared<MeetingPeopleCache>(testsupport::testEnv()),
                        .filesCache = nullptr,
                        .running = {},
                        .pendingExports = {}};
                },
            .running = [this](const std::string& id) { return running.contains(id); },
            .ended = [this](MeetingCatalogRead::Result, int read) { ended.push_back(read); },
        });
    }

    UserDefaults defaults() const { return UserDefaults(scratch / "config", testsupport::testEnv()); }
    bool pumpUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return condition();
        });
    }
};

// Starts asked for while a read runs make exactly one more read after it;
// each read comes back numbered, on the main executor.
TEST(MeetingListReads, StartsDuringAReadMakeExactlyOneMoreRead) {
    ReadsFixture fixture;
    fixture.holding = true;
    fixture.reads->start();
    EXPECT_TRUE(fixture.reads->loading());
    // The read starts on the main executor, then waits off it.
    ASSERT_TRUE(fixture.pumpUntil([&] { return fixture.listings == 1; }));
    fixture.gate->awaitWaiter();
    fixture.reads->start();
    fixture.reads->start();
    EXPECT_EQ(fixture.reads->started(), 1);
    fixture.holding = false;
    fixture.gate->open();
    ASSERT_TRUE(fixture.pumpUntil([&] { return fixture.ended.size() == 2 && !fixture.reads->loading(); }));
    EXPECT_EQ(fixture.ended, (std::vector<int>{1, 2}));
    EXPECT_EQ(fixture.reads->started(), 2);
    EXPECT_EQ(fixture.listings, 2);
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.ended.size(), 2U);
}

// The marks a read found current are cleared, except those of sessions the
// app still runs an operation on as the read ends.
TEST(MeetingListReads, ClearsTheMarksFoundCurrentButThoseOfRunningSessions) {
    ReadsFixture fixture;
    const PendingExports pending{fixture.defaults()};
    pending.mark("S1");
    pending.mark("S2");
    fixture.running = {"S2"};
    fixture.reads->start();
    ASSERT_TRUE(fixture.pumpUntil([&] { return fixture.ended.size() == 1; }));
    EXPECT_FALSE(pending.contains("S1"));
    EXPECT_TRUE(pending.contains("S2"));
}

// A read that ends after its owner is gone is dropped.
TEST(MeetingListReads, AReadEndingAfterItsOwnerIsGoneIsDropped) {
    ReadsFixture fixture;
    fixture.holding = true;
    fixture.reads->start();
    ASSERT_TRUE(fixture.pumpUntil([&] { return fixture.listings == 1; }));
    fixture.gate->awaitWaiter();
    fixture.reads.reset();
    fixture.gate->open();
    ASSERT_TRUE(fixture.pumpUntil([&] { return fixture.lastCache.expired(); }));
    EXPECT_TRUE(fixture.ended.empty());
}

}  // namespace MeetingListReadsTests
}  // namespace auren
