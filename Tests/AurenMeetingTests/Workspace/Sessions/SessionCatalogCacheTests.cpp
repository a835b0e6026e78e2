/*
 * Tests a cache that hands back a session's catalog row in place of a new reading. A row goes in
 * through store with its folder, a stamp and the time it was read; lookup returns it for the same
 * folder and stamp, a matching liveness and an age under 600 seconds. Rows that are still changing
 * or carry a problem fail isSettled, and storing one drops what its folder had. Times are passed
 * in, so no test waits on a clock.
 */
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace auren {
namespace SessionCatalogCacheTests {

const std::filesystem::path folderA = "/srv/sessions/a.auren";
const std::filesystem::path folderB = "/srv/sessions/b.auren";
// A fixed moment from which the ages below are counted, so the 600-second edge can be tried to the
// millisecond.
const Date readTime = dateFromUnixSeconds(1'700'000'000);

// A row the cache accepts. The unsettled cases below each change one field of it, so a refusal can
// be laid to that field.
SessionSummary settledRow(const std::string& id) {
    SessionSummary row;
    row.id = id;
    row.name = "Weekly sync";
    row.state = SessionState::complete;
    row.manifestStatus = "complete";
    row.speakerState = SpeakerLabelState::labelled;
    row.liveness = RecorderLiveness::exited;
    return row;
}

Date after(std::chrono::nanoseconds offset) { return readTime + offset; }

TEST(SessionCatalogCache, reuseRuleTableOfCases) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        const char* label;
        std::int64_t stamp;
        RecorderLiveness liveness;
        Date now;
        bool reused;
    };
    // The age limit excludes its own end: at 599.999 s the row is reused, at 600 s it is not. A
    // negative age fails too, even by 1 ms, and so do the three liveness values that differ from
    // the stored row's exited.
    const Case cases[] = {
        {"same moment", 7, RecorderLiveness::exited, readTime, true},
        {"599 s later", 7, RecorderLiveness::exited, after(seconds(599)), true},
        {"just under 600 s", 7, RecorderLiveness::exited, after(seconds(600) - milliseconds(1)), true},
        {"600 s later", 7, RecorderLiveness::exited, after(seconds(600)), false},
        {"an hour later", 7, RecorderLiveness::exited, after(seconds(3600)), false},
        {"now before readAt", 7, RecorderLiveness::exited, after(-milliseconds(1)), false},
        {"other stamp", 8, RecorderLiveness::exited, after(seconds(1)), false},
        {"liveness dead", 7, RecorderLiveness::dead, after(seconds(1)), false},
        {"liveness maintenance", 7, RecorderLiveness::maintenance, after(seconds(1)), false},
        {"liveness capturing", 7, RecorderLiveness::capturing, after(seconds(1)), false},
    };
    for (const auto& testCase : cases) {
        SessionCatalogCache cache;
        cache.store(settledRow("a"), folderA, 7, readTime);
        const auto found = cache.lookup(folderA, testCase.stamp, testCase.liveness, testCase.now);
        EXPECT_EQ(found.has_value(), testCase.reused) << testCase.label;
        if (found) {
            EXPECT_EQ(*found, settledRow("a")) << testCase.label;
        }
        EXPECT_EQ(cache.count(), 1u) << testCase.label << ": a failed lookup leaves the entry";
        // Stamp, liveness and time all fit here, so the folder alone accounts for the miss.
        EXPECT_FALSE(cache.lookup(folderB, 7, RecorderLiveness::exited, readTime)) << testCase.label;
    }
}

TEST(SessionCatalogCache, unsettledRowsAreNeverStoredAndRemoveTheEntry) {
    struct Case {
        const char* label;
        std::function<void(SessionSummary&)> change;
    };
    const Case cases[] = {
        {"capturing", [](SessionSummary& r) { r.liveness = RecorderLiveness::capturing; }},
        {"processing", [](SessionSummary& r) { r.liveness = RecorderLiveness::processing; }},
        {"maintenance", [](SessionSummary& r) { r.liveness = RecorderLiveness::maintenance; }},
        {"damaged", [](SessionSummary& r) { r.state = SessionState::damaged; }},
        {"unreadable speakers", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::unreadable; }},
        {"transcript problem", [](SessionSummary& r) { r.transcriptProblem = "x"; }},
        {"metadata problem", [](SessionSummary& r) { r.metadataProblem = "x"; }},
        {"exports problem", [](SessionSummary& r) { r.exportsProblem = "x"; }},
        {"summary problem", [](SessionSummary& r) { r.summaryProblem = "x"; }},
    };
    for (const auto& testCase : cases) {
        SessionSummary row = settledRow("a");
        testCase.change(row);
        EXPECT_FALSE(SessionCatalogCache::isSettled(row)) << testCase.label;

        SessionCatalogCache cache;
        cache.store(row, folderA, 7, readTime);
        EXPECT_EQ(cache.count(), 0u) << testCase.label << ": never stored";

        // A settled row must go when an unsettled one arrives for its folder, or a later lookup
        // could show the old state as current. The entry for folderB shows that the other folder
        // is left alone.
        cache.store(settledRow("a"), folderA, 7, readTime);
        cache.store(settledRow("b"), folderB, 7, readTime);
        cache.store(row, folderA, 7, readTime);
        // This lookup would find the unsettled row had it been stored; the next one, with exited,
        // would find the old row had it been kept.
        EXPECT_FALSE(cache.lookup(folderA, 7, row.liveness, readTime)) << testCase.label;
        EXPECT_FALSE(cache.lookup(folderA, 7, RecorderLiveness::exited, readTime)) << testCase.label;
        EXPECT_TRUE(cache.lookup(folderB, 7, RecorderLiveness::exited, readTime)) << testCase.label;
        EXPECT_EQ(cache.count(), 1u) << testCase.label;
    }
}

TEST(SessionCatalogCache, settledRowsIncludeDeadRecordersAndAnyJob) {
    SessionSummary dead = settledRow("a");
    // In the reuse table dead misses because the stored row was exited. Here the row itself is
    // dead, so asking with dead matches.
    dead.liveness = RecorderLiveness::dead;
    dead.jobInProgress = "A final transcript is being made for this meeting.";
    dead.speakerState = SpeakerLabelState::failed;
    EXPECT_TRUE(SessionCatalogCache::isSettled(dead));

    SessionCatalogCache cache;
    cache.store(dead, folderA, 1, readTime);
    const auto found = cache.lookup(folderA, 1, RecorderLiveness::dead, readTime);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->jobInProgress, dead.jobInProgress);
}

TEST(SessionCatalogCache, freshStoreReplacesTheEntryAndLookupsAreCopies) {
    SessionCatalogCache cache;
    cache.store(settledRow("a"), folderA, 1, readTime);
    SessionSummary renamed = settledRow("a");
    renamed.name = "Renamed";
    // At 700 s the first read time would be too old, so the hit below also proves that the second
    // store brought its own read time.
    const Date later = after(std::chrono::seconds(700));
    cache.store(renamed, folderA, 2, later);
    EXPECT_FALSE(cache.lookup(folderA, 1, RecorderLiveness::exited, later));
    auto found = cache.lookup(folderA, 2, RecorderLiveness::exited, later);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Renamed");
    found->name = "changed by the caller";
    EXPECT_EQ(cache.lookup(folderA, 2, RecorderLiveness::exited, later)->name, "Renamed");
    EXPECT_EQ(cache.count(), 1u);
}

TEST(SessionCatalogCache, keepOnlyPrunesByExactPath) {
    SessionCatalogCache cache;
    cache.store(settledRow("a"), folderA, 1, readTime);
    cache.store(settledRow("b"), folderB, 1, readTime);
    // The trailing slash makes the third path differ from folderA's key, so it does not save that
    // entry.
    cache.keep({folderB.string(), "/srv/sessions/other.auren", "/srv/sessions/a.auren/"});
    EXPECT_FALSE(cache.lookup(folderA, 1, RecorderLiveness::exited, readTime));
    EXPECT_TRUE(cache.lookup(folderB, 1, RecorderLiveness::exited, readTime));
    // An empty set keeps nothing; it does not mean "no limit".
    cache.keep({});
    EXPECT_EQ(cache.count(), 0u);
}

}  // namespace SessionCatalogCacheTests
}  // namespace auren
