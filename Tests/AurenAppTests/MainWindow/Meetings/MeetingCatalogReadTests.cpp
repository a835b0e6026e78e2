/*
 * Runs one catalog read over five made-up meetings with stubbed dependencies and checks which
 * meetings each costly lookup is made for. The stubs record the ids they are asked about, so the
 * tests can tell a lookup that was skipped from one that found nothing. A second read without a
 * files cache shows that this cache is optional.
 */
#include "AurenApp/MainWindow/Meetings/MeetingCatalogRead.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingCatalogReadTests {

// The folder's stem equals the id, which the stubs rely on to tell the meetings apart:
// "/sessions/job.auren" gives "job".
SessionSummary listed(const std::string& id, SessionState state) {
    SessionSummary row;
    row.id = id;
    row.directory = "/sessions/" + id + ".auren";
    row.state = state;
    return row;
}

// Which meetings a read asks for progress and exports, and which it finds
// stale: only the ones at work, the marked ones and the finished ones.
TEST(MeetingCatalogRead, ReadsProgressOnlyOfMeetingsAtWorkAndExportsOnlyOfMarkedOnes) {
    // Complete by its state, but the job in progress makes it count as being at work, so its
    // progress is read.
    auto job = listed("job", SessionState::complete);
    job.jobInProgress = "deepTranscription";
    const std::vector<SessionSummary> rows{listed("processing", SessionState::processing), job,
                                           listed("running", SessionState::complete),
                                           listed("plain", SessionState::complete),
                                           listed("interrupted", SessionState::interrupted)};
    // Guards both sets, so the stubs may be called from several threads at once.
    std::mutex mutex;
    std::set<std::string> progressAsked;
    std::set<std::string> exportsAsked;
    MeetingCatalogRead::Dependencies dependencies{
        .list = [&](const std::filesystem::path&, Date, SessionCatalogCache&) { return rows; },
        .checkLanguages = [](std::vector<SessionSummary> listedRows, std::stop_token) { return listedRows; },
        .people = [] { return MeetingCatalogRead::People{}; },
        .exportsMatchLabels =
            [&](const std::filesystem::path& session, const MeetingCatalogRead::People&) {
                std::lock_guard lock(mutex);
                exportsAsked.insert(session.stem().string());
                return session.stem() == "plain";
            },
        .progress =
            [&](const std::filesystem::path& session) -> std::optional<PostProcessingProgress> {
                std::lock_guard lock(mutex);
                progressAsked.insert(session.stem().string());
                // "running" is asked but has no progress to report, which is why three meetings
                // are asked and only two appear in the result.
                if (session.stem() == "running") return std::nullopt;
                return PostProcessingProgress{};
            },
        .freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(); },
        .now = [] { return Date{}; },
    };
    // Every lookup answers stale, so the stale set in the result is exactly the set of meetings
    // that were looked up.
    const auto files = std::make_shared<TranscriptFilesCache>(TranscriptFilesCache::Dependencies{
        .filesState = [](const std::filesystem::path&, const std::string&, const std::optional<std::string>&) {
            return SessionExports::FilesState::stale;
        },
    });
    const MeetingCatalogRead::Request request{
        .root = "/sessions",
        .catalogCache = std::make_shared<SessionCatalogCache>(),
        .peopleCache = std::make_shared<MeetingPeopleCache>(testsupport::testEnv()),
        .filesCache = files,
        .running = {"running"},
        .pendingExports = {"plain", "job", "gone"},
    };

    const auto result = MeetingCatalogRead::run(request, dependencies);

    EXPECT_EQ(result.sessions, rows);
    EXPECT_EQ(progressAsked, (std::set<std::string>{"processing", "job", "running"}));
    EXPECT_EQ(result.progress.size(), 2u);
    EXPECT_TRUE(result.progress.contains("processing"));
    EXPECT_TRUE(result.progress.contains("job"));
    EXPECT_EQ(exportsAsked, (std::set<std::string>{"plain", "job"}));
    EXPECT_EQ(result.exportsCurrent, (std::set<std::string>{"plain"}));
    // The three meetings whose state is complete, whether or not a job is at work on them;
    // "processing" and "interrupted" are left out.
    EXPECT_EQ(result.staleFiles, (std::set<std::string>{"job", "running", "plain"}));
    EXPECT_EQ(result.freeBytes, std::nullopt);
    // One entry for each listed meeting, even though the people stub knows nobody.
    EXPECT_EQ(result.people.size(), rows.size());

    const auto withoutList = MeetingCatalogRead::run(
        MeetingCatalogRead::Request{request.root, request.catalogCache, request.peopleCache, nullptr, {}, {}},
        dependencies);
    EXPECT_TRUE(withoutList.staleFiles.empty()) << "no files cache, no stale files";
}

}  // namespace MeetingCatalogReadTests
}  // namespace auren
