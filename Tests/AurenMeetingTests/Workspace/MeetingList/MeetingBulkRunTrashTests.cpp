/*
 * Runs a bulk delete from start to end against real session folders and a Trash folder kept inside
 * a temporary root. Three finished meetings are recorded, a second process holds the lock of the
 * middle one, and their ids are reserved in a shared registry before the run starts. The run works
 * through a manually pumped executor, while each lease and move happens on a worker thread. A
 * refused move comes back as a sentence instead of an exception, so the other meetings still go
 * through and the report can quote it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingBulkRunTrashTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// The registry as the app keeps it: one use per session id.
class Registry final : public MeetingUseRegistry {
public:
    // An id that already has a use is left out of the result and keeps its old use, because
    // emplace doesn't overwrite. If "A" is in use and {"A", "B"} is asked for, the caller is
    // granted {"B"}. An id given twice is granted once.
    std::set<std::string> beginUsing(const std::vector<std::string>& ids, const std::string& use) override {
        std::set<std::string> granted;
        for (const auto& id : ids) {
            if (uses_.emplace(id, use).second) granted.insert(id);
        }
        return granted;
    }
    void endUsing(const std::string& id) override { uses_.erase(id); }
    std::optional<std::string> use(const std::string& of) const override {
        const auto found = uses_.find(of);
        if (found == uses_.end()) return std::nullopt;
        return found->second;
    }
    bool empty() const { return uses_.empty(); }

private:
    std::map<std::string, std::string> uses_;
};

// A finished recording of one chunk in `root`, as the list shows it.
SessionSummary recorded(const fs::path& root, const std::string& name, const std::string& id) {
    // The row below is filled in by hand, not read back from the archive, so its name, id, status
    // and single 60-second chunk must be kept in step with what is written here.
    auto archive =
        SessionArchive::create(root, {.name = name,
                                      .source = AudioSource::microphoneAndSystem,
                                      .locale = "en-US",
                                      .backend = SpeechBackend::speech,
                                      .id = id,
                                      .env = testsupport::testEnv()});
    writeFile(archive->directory() / "audio/mic/c1.caf", "abc");
    archive->registerChunk(chunk("c1", "mic", 0, 60));
    archive->finish("complete", false);
    SessionSummary row;
    row.id = id;
    row.directory = archive->directory();
    row.name = name;
    row.state = SessionState::complete;
    row.manifestStatus = "complete";
    row.chunkCount = 1;
    row.savedSeconds = 60;
    return row;
}

// The app's work for one meeting: on a worker, the session's lease, then
// the move to the Trash; a refusal becomes its sentence.
Task<std::optional<std::string>> moveToTrash(SessionSummary meeting, fs::path logs) {
    // The path and the log folder are copied into the job, so the worker thread holds no reference
    // to the coroutine's parameters.
    auto job = offload([directory = meeting.directory, logs](std::stop_token) -> std::optional<std::string> {
        try {
            // The zero timeout makes a held lease fail at once instead of occupying a worker. The
            // lease is a local of the try block, so it is held until the move has returned.
            const auto lease = SessionArchive::acquireProcessingLease(directory, 0s, testsupport::testEnv());
            SessionDeletion::moveToTrash(directory, *lease, logs, SessionDeletion::systemTrash, testsupport::testEnv());
            return std::nullopt;
        } catch (const AurenError& error) {
            // The text is copied because the error object ends with this handler. An empty
            // optional means the move succeeded; exceptions of other types aren't turned into a
            // sentence here.
            return std::string(error.what());
        }
    });
    co_return co_await std::move(job);
}

TEST(MeetingBulkRunTrash, MovesEveryFreeMeetingToTheTrashAndReportsTheOneAnotherProcessHolds) {
    TemporaryFolder root;
    // Points the system Trash into the temporary root, where the checks below look for the moved
    // folders. It has to be in place before the run starts and stay until the run ends.
    const EnvironmentScope data("XDG_DATA_HOME", (root / "data").string());
    const auto sessions = root / "Sessions";
    const std::vector<SessionSummary> rows{recorded(sessions, "A", "A1B2C3D4-0000-4000-8000-00000000000A"),
                                           recorded(sessions, "B", "A1B2C3D4-0000-4000-8000-00000000000B"),
                                           recorded(sessions, "C", "A1B2C3D4-0000-4000-8000-00000000000C")};
    // Needs B's folder to exist, so it comes after the recordings. It lives to the end of the
    // test, which keeps B locked for the whole run.
    const LockHolderProcess otherProcess(rows[1].directory / ".processing.lock");

    WorkerPool workers(2, "bulk-trash");
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto registry = std::make_shared<Registry>();
    const std::string waiting = "Waiting to move to the Trash\u2026";
    // With these constant predicates all three rows become targets, which the "2 of 3" in the
    // title depends on.
    const MeetingBulkPlan plan(MeetingBulkAction::deleteMeeting, rows, [](const SessionSummary&) { return true; },
                               [](const SessionSummary&) { return false; });
    // Reserving comes before the launch, and the run gets the same waiting text and the same
    // registry, so that it can end the uses taken here.
    const auto reservation = MeetingBulkRun::reserve(plan.targets, waiting, *registry);
    const fs::path logs = root / "Logs";
    const auto running = launch(main, MeetingBulkRun::run(reservation, waiting, registry, {}, [logs](SessionSummary m) {
                                    return moveToTrash(std::move(m), logs);
                                }));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // This thread plays the main thread: it runs queued steps one at a time and sleeps briefly
    // when there are none, while the workers get on with the moves. The deadline turns a stuck run
    // into a failed assertion instead of a hang.
    while (!running.isFinished() && std::chrono::steady_clock::now() < deadline) {
        if (!main->runOne()) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(running.isFinished());
    const auto report = plan.report(running.get());

    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, "Murmel deleted 2 of 3 meetings.");
    EXPECT_EQ(report->text,
              "Not moved to the Trash:\n\u201CB\u201D: Another Murmel process is processing this session.");
    const auto trash = root / "data/Trash/files";
    // Finding the manifest under the old folder name shows that the folder arrived with its
    // content.
    EXPECT_TRUE(fs::exists(trash / rows[0].directory.filename() / "manifest.json"));
    EXPECT_TRUE(fs::exists(trash / rows[2].directory.filename() / "manifest.json"));
    EXPECT_FALSE(fs::exists(rows[0].directory));
    EXPECT_FALSE(fs::exists(rows[2].directory));
    EXPECT_TRUE(fs::exists(rows[1].directory / "manifest.json"));
    EXPECT_FALSE(fs::exists(trash / rows[1].directory.filename()));
    // B's use must be gone as well: a refused move frees the meeting just as a successful one
    // does.
    EXPECT_TRUE(registry->empty());
}

}  // namespace MeetingBulkRunTrashTests
}  // namespace auren
