/*
 * Makes two threads ask one MeetingPeopleCache and one TranscriptFilesCache about the same meeting
 * at the same moment. The loader functions handed to the caches count their calls and wait on a
 * latch, so the overlap is forced and not left to scheduling. A later lookup must then be answered
 * from the stored entry, without another load.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingListCachesThreadTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

SessionSummary row(const fs::path& session) {
    fs::create_directories(session / "speakers");
    writeFile(session / "speakers" / "head.json", "{}");
    SessionSummary summary;
    summary.id = "S1";
    summary.directory = session;
    summary.name = "Weekly";
    summary.transcriptID = "T1";
    summary.runID = "R1";
    summary.labelsReadyAt = dateFromUnixSeconds(1'700'000'000);
    return summary;
}

// Both threads ask before either has stored: each works the answer out (the
// work waits until both are in it), both store, both get the same answer,
// and one entry remains that answers later lookups.
TEST(MeetingListCachesThreads, twoCallersAskingAtOnceGetTheSameAnswer) {
    TemporaryFolder root;
    const SessionSummary summary = row(root / "m.auren");

    // The count of two matches the two callers. A cache that held a lock while loading would let
    // just one thread in, and the test would hang instead of reporting a failure.
    std::latch bothLoading(2);
    std::atomic<int> loads = 0;
    MeetingPeopleCache people({.loadSnapshot =
                                   [&](const fs::path&, const std::map<std::string, std::string>&, bool) {
                                       ++loads;
                                       bothLoading.arrive_and_wait();
                                       SpeakerSessionSnapshot snapshot;
                                       snapshot.projection = SpeakerProjection{};
                                       return snapshot;
                                   },
                               .people = [](const SpeakerProjection&) { return std::vector<std::string>{"Ada"}; }});
    // A latch counts down once and cannot be reset, so the second cache needs its own.
    std::latch bothExamining(2);
    std::atomic<int> examinations = 0;
    TranscriptFilesCache files({.filesState = [&](const fs::path&, const std::string&,
                                                  const std::optional<std::string>&) {
        ++examinations;
        bothExamining.arrive_and_wait();
        return SessionExports::FilesState::stale;
    }});

    struct Answers {
        // Both starting values differ from the expected answers, so an answer that was not filled
        // in shows up.
        std::vector<std::string> people{"not asked"};
        SessionExports::FilesState state = SessionExports::FilesState::none;
    };
    Answers first;
    Answers second;
    const auto ask = [&](Answers& answers) {
        answers.people = people.people(summary, {{"P1", "Ada"}}, true);
        answers.state = files.state(summary);
    };
    std::thread other([&] { ask(second); });
    ask(first);
    // Joining comes before the checks because `second` is a plain struct written by the other
    // thread.
    other.join();

    EXPECT_EQ(first.people, second.people);
    EXPECT_EQ(first.people, std::vector<std::string>{"Ada"});
    EXPECT_EQ(first.state, SessionExports::FilesState::stale);
    EXPECT_EQ(second.state, SessionExports::FilesState::stale);
    EXPECT_EQ(people.count(), 1u);
    EXPECT_EQ(files.count(), 1u);

    // Same arguments as before, so the stored entries apply and both counters must stay at 2.
    people.people(summary, {{"P1", "Ada"}}, true);
    files.state(summary);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(examinations, 2);
}

}  // namespace MeetingListCachesThreadTests
}  // namespace auren
