/*
 * Checks how the journal of a post-processing run keeps its record in step between memory,
 * postprocess.json and the caller. A test normally calls begin first, which writes the starting
 * record, and then sends progress reports, stage outcomes or updates. These change the record in
 * memory, and a write puts the whole record into the file. Reports that move nothing but the
 * fraction are throttled, while outcomes are written at once. Several tests move the clock by
 * hand, so the throttle can be checked without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ProcessingJournalTests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A journal on a hand-moved clock whose writes are recorded, and fail while
// `failing` is set.
struct JournalHarness {
    // The journal's callbacks capture this, so a harness is used where it was built and not copied
    // or moved. The journal is declared last and so released first, while the folder, clock and
    // lists its callbacks use still exist.
    testsupport::TemporaryFolder folder;
    // Both clocks derive from this value: the wall date is Date{} plus the same elapsed time, so
    // moving it by 50 ms moves updatedAt by 50 ms too.
    BootClock::time_point clock{};
    bool failing = false;
    std::vector<PostProcessingRecord> written;
    std::vector<PostProcessingProgress> forwarded;
    std::shared_ptr<ProcessingJournal> journal;

    JournalHarness() {
        PostProcessingRecord first;
        first.sessionID = "S1";
        first.state = PostProcessingState::running;
        ProcessingJournal::Effects effects{
            [this](const PostProcessingRecord& record, const fs::path& url, std::uint16_t permissions) {
                // Throwing before the record is noted means `written` counts successful writes
                // alone, and the file keeps what it held before.
                if (failing) throw AurenError::io("The disk is full.");
                written.push_back(record);
                AtomicFile::writeJSON(nlohmann::json(record), url, permissions, testsupport::testEnv());
            },
            [this] { return clock; },
            [this] { return Date{} + std::chrono::duration_cast<std::chrono::nanoseconds>(clock.time_since_epoch()); }};
        journal = std::make_shared<ProcessingJournal>(
            folder.path(), first, [this](const PostProcessingProgress& p) { forwarded.push_back(p); }, effects);
    }

    PostProcessingRecord onDisk() const {
        return AurenJSON::decode<PostProcessingRecord>(testsupport::readFile(folder.path() / "postprocess.json"));
    }
};

PostProcessingProgress report(std::optional<std::string> track, double fraction, std::string message = "Rendering") {
    return {PostProcessingStage::render, std::move(track), fraction, std::move(message)};
}

TEST(ProcessingJournal, FractionOnlyReportsAreWrittenAtMostFourTimesASecond) {
    struct Step {
        std::chrono::milliseconds after;  // since the previous report
        PostProcessingProgress progress;
        bool written;
        const char* why;
    };
    // The reports come at 0, 100, 300, 400, 410, 420, 430 and 440 ms. Writes happen at 0, 300,
    // 410, 420 and 430 ms, and the 0.25 s count from the latest of them: the report at 400 ms is
    // held back because the write at 300 ms restarted the wait.
    const Step steps[] = {
        {0ms, report(std::nullopt, 0.1), true, "the first report after begin has no progress before it"},
        {100ms, report(std::nullopt, 0.2), false, "only the fraction moved, 0.1 s after the last write"},
        {200ms, report(std::nullopt, 0.3), true, "0.3 s after the last write"},
        {100ms, report(std::nullopt, 0.3), false, "the same report again within 0.25 s"},
        {10ms, report("mic", 0.3), true, "the track went from none to mic"},
        {10ms, report("mic", 0.3, "Aligning"), true, "a new message"},
        {10ms, {PostProcessingStage::align, "mic", 0.3, "Aligning"}, true, "a new stage"},
        {10ms, {PostProcessingStage::align, "mic", std::nullopt, "Aligning"}, false, "the fraction went away"},
    };
    JournalHarness harness;
    harness.journal->begin();
    ASSERT_EQ(harness.written.size(), 1U);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        harness.clock += step.after;
        const std::size_t before = harness.written.size();
        harness.journal->progress(step.progress);
        EXPECT_EQ(harness.forwarded.back(), step.progress) << "every report reaches the caller";
        EXPECT_EQ(harness.written.size(), before + (step.written ? 1 : 0));
        EXPECT_EQ(harness.journal->currentRecord().progress, step.progress) << "memory always holds the latest";
    }
    EXPECT_EQ(harness.forwarded.size(), std::size(steps));
    // Row 6 is the last one marked as written. Row 7 lost its fraction 10 ms later and lives in
    // memory alone, so file and memory differ here.
    EXPECT_EQ(harness.onDisk().progress, steps[6].progress) << "the file keeps the last written report";
    EXPECT_EQ(testsupport::permissionsOf(harness.journal->url()), 0600U);
}

TEST(ProcessingJournal, TheLiveEffectsThrottleAndDateOnTheClocksOfTheirEnvironment) {
    testsupport::TemporaryFolder folder;
    auto boot = std::make_shared<BootClock::time_point>(std::chrono::hours(1));
    const Date date = dateFromUnixSeconds(1'600'000'000);
    SystemEnv env;
    env.bootNow = [boot] { return *boot; };
    // The wall clock stands still throughout. A throttle measured on it would see no time pass and
    // would hold back the fourth report, so the last row shows that the boot clock is used.
    env.wallNow = [date] { return date; };
    PostProcessingRecord first;
    first.sessionID = "S1";
    first.state = PostProcessingState::running;
    ProcessingJournal journal(folder.path(), first, {}, ProcessingJournal::Effects::live(env));
    journal.begin();
    struct Step {
        std::chrono::milliseconds after;  // on the boot clock, since the previous report
        double fraction;
        double onDisk;
    };
    // At 100 and 200 ms the file still holds 0.1 from the write at 0 ms; at 300 ms the 0.25 s are
    // over and 0.4 goes to disk.
    const Step steps[] = {{0ms, 0.1, 0.1}, {100ms, 0.2, 0.1}, {100ms, 0.3, 0.1}, {100ms, 0.4, 0.4}};
    for (const Step& step : steps) {
        *boot += step.after;
        journal.progress(report(std::nullopt, step.fraction));
        const auto disk =
            AurenJSON::decode<PostProcessingRecord>(testsupport::readFile(folder.path() / "postprocess.json"));
        ASSERT_TRUE(disk.progress) << step.fraction;
        EXPECT_EQ(disk.progress->fraction, step.onDisk) << step.fraction;
        EXPECT_EQ(disk.updatedAt, date) << step.fraction;
    }
}

// At 50 ms the repeated report is too early to be written, so the two writes are those of begin
// and the first report. The date in memory can therefore run ahead of the file.
TEST(ProcessingJournal, UpdatedAtMovesInMemoryEvenWhenNothingIsWritten) {
    JournalHarness harness;
    harness.journal->begin();
    harness.journal->progress(report(std::nullopt, 0.1));
    const Date first = harness.journal->currentRecord().updatedAt;
    harness.clock += 50ms;
    harness.journal->progress(report(std::nullopt, 0.1));
    EXPECT_EQ(harness.written.size(), 2U);
    EXPECT_GT(harness.journal->currentRecord().updatedAt, first);
}

// Three writes fail here, one each from a report, an outcome and an update, and they share one log
// line. None of the three calls throws: the change stays in memory and waits for a write that
// works.
TEST(ProcessingJournal, FailedWritesAreLoggedOnceAndTheNextWriteCarriesEverything) {
    JournalHarness harness;
    harness.journal->begin();
    StageRecorder recorder(harness.journal, [&] { return harness.clock; });
    LogCapture log;
    harness.failing = true;
    harness.journal->progress(report(std::nullopt, 0.5));
    recorder.append({PostProcessingStage::render, StageResult::succeeded, "Rendered.", 2.5});
    harness.journal->update([](PostProcessingRecord& record) { record.transcriptID = "T1"; });
    EXPECT_EQ(log.messages("postprocess"), std::vector<std::string>{"Cannot update postprocess.json: The disk is full."});
    EXPECT_EQ(harness.onDisk().stages.size(), 0U) << "the file keeps the first record";

    harness.failing = false;
    harness.clock += 300ms;  // past the throttle of the last successful write (begin)
    harness.journal->progress(report(std::nullopt, 0.6));
    // A write stores the whole record, not just the change that caused it, so this single report
    // also brings the outcome and the transcript ID to disk.
    const PostProcessingRecord disk = harness.onDisk();
    EXPECT_EQ(disk.transcriptID, "T1");
    EXPECT_EQ(disk.stages.size(), 1U);
    EXPECT_EQ(disk.progress, report(std::nullopt, 0.6));
    EXPECT_EQ(log.lines().size(), 1U);
}

// A failure in begin is thrown to the caller, unlike failures in later writes, which are logged
// and swallowed. The journal stays usable afterwards: the next report creates the file.
TEST(ProcessingJournal, BeginPassesItsErrorOnWithoutLogging) {
    JournalHarness harness;
    harness.failing = true;
    LogCapture log;
    EXPECT_THROW(harness.journal->begin(), AurenError);
    EXPECT_TRUE(log.lines().empty());
    harness.failing = false;
    harness.journal->progress(report(std::nullopt, 0.1));
    EXPECT_EQ(harness.written.size(), 1U) << "the first report is written";
    EXPECT_EQ(harness.onDisk().progress, report(std::nullopt, 0.1));
}

// The real durable write into a folder that is no longer there.
TEST(ProcessingJournal, AVanishedSessionFolderLogsOnceAndTheRunGoesOn) {
    testsupport::TemporaryFolder root;
    const fs::path session = root.path() / "gone";
    fs::create_directory(session);
    auto journal = std::make_shared<ProcessingJournal>(session, PostProcessingRecord{}, nullptr,
                                                       ProcessingJournal::Effects::live(testsupport::testEnv()));
    journal->begin();
    fs::remove_all(session);
    LogCapture log;
    StageRecorder recorder(journal);
    recorder.append({PostProcessingStage::render, StageResult::succeeded, std::nullopt, 1});
    journal->progress(report(std::nullopt, 0.1, "A"));
    // The message changes from A to B, so the throttle does not hold this report back. With the
    // outcome and report A that makes three failing attempts for one log line.
    journal->progress(report(std::nullopt, 0.1, "B"));
    const auto messages = log.messages("postprocess");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].rfind("Cannot update postprocess.json: ", 0), 0U) << messages[0];
    EXPECT_EQ(journal->currentRecord().stages.size(), 1U);
}

// Engine callbacks report from threads of their own while the run's task
// records: every report reaches the caller and the file always holds a
// whole record.
TEST(ProcessingJournal, ReportsFromManyThreadsAreAllForwardedAndTheFileStaysWhole) {
    testsupport::TemporaryFolder folder;
    std::atomic<int> forwarded{0};
    auto journal = std::make_shared<ProcessingJournal>(folder.path(), PostProcessingRecord{},
                                                       [&](const PostProcessingProgress&) { ++forwarded; },
                                                       ProcessingJournal::Effects::live(testsupport::testEnv()));
    journal->begin();
    StageRecorder recorder(journal);
    {
        // The jthreads join when this block ends, so the counts below are read after the last
        // report. The loop over stages runs on the test's own thread while they report.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&journal, thread] {
                for (int step = 0; step < 50; ++step)
                    journal->progress(report(std::nullopt, step / 50.0, "thread " + std::to_string(thread)));
            });
        }
        for (int stage = 0; stage < 5; ++stage)
            recorder.append({PostProcessingStage::render, StageResult::succeeded, std::nullopt, 0});
    }
    EXPECT_EQ(forwarded.load(), 200);
    // Decoding would fail on a half-written file. The five stages also need the writes to land in
    // the order the record changed: an older copy landing last could leave fewer.
    const auto disk = AurenJSON::decode<PostProcessingRecord>(testsupport::readFile(journal->url()));
    EXPECT_EQ(disk.stages.size(), 5U);
    EXPECT_EQ(journal->currentRecord().stages.size(), 5U);
}

// The clock does not move between the four outcomes, and still each gets a write of its own,
// because outcomes are not throttled as fractions are.
TEST(StageRecorder, OutcomesAreWrittenInOrderAndSkipsAddOnePerStage) {
    JournalHarness harness;
    harness.journal->begin();
    StageRecorder recorder(harness.journal, [&] { return harness.clock; });
    const auto start = recorder.now();
    harness.clock += 1500ms;
    EXPECT_DOUBLE_EQ(recorder.secondsSince(start), 1.5);
    recorder.append({PostProcessingStage::transcript, StageResult::succeeded, std::nullopt, 1.5});
    recorder.skip({PostProcessingStage::render, PostProcessingStage::diarize, PostProcessingStage::align}, "No audio.");
    // An empty list of stages adds no outcome and no write; the count below stays at 1 for begin,
    // 1 for the transcript and 3 for the skips.
    recorder.skip({}, "nothing");
    ASSERT_EQ(harness.written.size(), 5U) << "begin, then one write an outcome";
    const std::vector<StageOutcome> expected{
        {PostProcessingStage::transcript, StageResult::succeeded, std::nullopt, 1.5},
        {PostProcessingStage::render, StageResult::skipped, "No audio.", 0},
        {PostProcessingStage::diarize, StageResult::skipped, "No audio.", 0},
        {PostProcessingStage::align, StageResult::skipped, "No audio.", 0}};
    EXPECT_EQ(recorder.outcomes(), expected);
    // Starts at 1 because write 0 is the one by begin, with no stages. Write 2, for example, holds
    // the transcript and the first skip.
    for (std::size_t write = 1; write < harness.written.size(); ++write)
        EXPECT_EQ(harness.written[write].stages.size(), write) << "each write holds every outcome so far";
    EXPECT_EQ(harness.onDisk().stages, expected);
}

}  // namespace ProcessingJournalTests
}  // namespace auren
