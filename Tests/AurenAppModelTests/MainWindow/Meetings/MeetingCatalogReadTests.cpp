/*
 * Runs MeetingCatalogRead over stubbed dependencies and checks both what it returns and which
 * meetings it asked about. The stubs supply the listed rows and note each id they are called with,
 * so a needless read of progress, exports or a recorder's clock fails a test just as a wrong
 * result does. The first test covers progress, exports and stale files; the second covers the
 * length shown for a recording.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingCatalogRead.hpp"

#include <limits>
#include <map>
#include <optional>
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

// The id is the directory's stem, so the stubs can get it back from the path they are handed. An
// id with a dot near its end would still work, since only the last extension is cut.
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
    // Complete by state yet still at work: the job in progress alone must make the read ask for
    // its progress.
    auto job = listed("job", SessionState::complete);
    job.jobInProgress = "deepTranscription";
    const std::vector<SessionSummary> rows{listed("processing", SessionState::processing), job,
                                           listed("running", SessionState::complete),
                                           listed("plain", SessionState::complete),
                                           listed("interrupted", SessionState::interrupted)};
    // The stubs lock this before they touch the sets, so the notes stay sound if the read calls
    // them from several threads.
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
                // Only "plain" has exports that match, so "job" shows that being asked about is
                // not enough to count as current.
                return session.stem() == "plain";
            },
        .progress =
            [&](const std::filesystem::path& session) -> std::optional<PostProcessingProgress> {
                std::lock_guard lock(mutex);
                progressAsked.insert(session.stem().string());
                // A meeting can be asked for progress and have none; it must then be absent from
                // the result's progress.
                if (session.stem() == "running") return std::nullopt;
                return PostProcessingProgress{};
            },
        .freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(); },
        .now = [] { return Date{}; },
    };
    const auto files = std::make_shared<TranscriptFilesCache>(TranscriptFilesCache::Dependencies{
        .filesState = [](const std::filesystem::path&, const std::string&, const std::optional<std::string>&) {
            // Every file is reported stale, so the meetings missing from the stale set were left
            // out by the read itself and not by this answer.
            return SessionExports::FilesState::stale;
        },
    });
    // "running" is a complete row that counts as at work only because it is named here. "gone" is
    // marked for export but not listed.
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
    // Three ways to be at work: the processing state, a job in progress, and being named in the
    // request.
    EXPECT_EQ(progressAsked, (std::set<std::string>{"processing", "job", "running"}));
    // Three were asked, but "running" answered with nothing, which leaves two.
    EXPECT_EQ(result.progress.size(), 2u);
    EXPECT_TRUE(result.progress.contains("processing"));
    EXPECT_TRUE(result.progress.contains("job"));
    // "gone" is not asked about, since a mark without a listed row is passed over.
    EXPECT_EQ(exportsAsked, (std::set<std::string>{"plain", "job"}));
    EXPECT_EQ(result.exportsCurrent, (std::set<std::string>{"plain"}));
    // The three complete meetings; "processing" and "interrupted" are left out although the stub
    // would call them stale as well.
    EXPECT_EQ(result.staleFiles, (std::set<std::string>{"job", "running", "plain"}));
    EXPECT_EQ(result.freeBytes, std::nullopt);
    EXPECT_EQ(result.people.size(), rows.size());

    // The fields go by position here: the null is the files cache, and the two empty braces are
    // the running and marked ids.
    const auto withoutList = MeetingCatalogRead::run(
        MeetingCatalogRead::Request{request.root, request.catalogCache, request.peopleCache, nullptr, {}, {}},
        dependencies);
    EXPECT_TRUE(withoutList.staleFiles.empty()) << "no files cache, no stale files";
}

// The row of a meeting being recorded follows its recorder's clock, which
// runs ahead of the saved 30-second chunks; only a capturing recorder is
// asked, and a clock behind the saved audio, unknown or not a number
// changes nothing.
TEST(MeetingCatalogRead, ARecordingsRowHasTheLengthItsRecorderHasRecorded) {
    struct Case {
        const char* id;
        SessionState state;
        RecorderLiveness liveness;
        double saved;
        std::optional<double> recorded;
        double shown;
    };
    // Every ordered comparison with this value is false, so a plain maximum could return it or the
    // saved length depending on the order of its arguments. The "nan" row pins the saved length.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // While capturing, the larger of the two lengths is shown: 30 saved and 47.5 recorded give
    // 47.5, but 90 saved and 60 recorded stay 90. "saving" and "saved" have a clock ahead of the
    // audio too and must still show 30.
    const std::vector<Case> cases{
        {"ahead", SessionState::recording, RecorderLiveness::capturing, 30, 47.5, 47.5},
        {"first-chunk", SessionState::recording, RecorderLiveness::capturing, 0, 12, 12},
        {"behind", SessionState::recording, RecorderLiveness::capturing, 90, 60, 90},
        {"unknown", SessionState::recording, RecorderLiveness::capturing, 30, std::nullopt, 30},
        {"nan", SessionState::recording, RecorderLiveness::capturing, 30, notANumber, 30},
        {"saving", SessionState::processing, RecorderLiveness::processing, 30, 47.5, 30},
        {"saved", SessionState::complete, RecorderLiveness::exited, 30, 47.5, 30},
    };
    std::vector<SessionSummary> rows;
    std::map<std::string, std::optional<double>> clocks;
    for (const Case& c : cases) {
        SessionSummary row = listed(c.id, c.state);
        row.liveness = c.liveness;
        row.savedSeconds = c.saved;
        rows.push_back(row);
        // Keyed by id, so each case needs an id of its own; a repeated one would overwrite the
        // earlier clock.
        clocks[c.id] = c.recorded;
    }
    std::mutex mutex;
    std::set<std::string> asked;
    MeetingCatalogRead::Dependencies dependencies{
        .list = [&](const std::filesystem::path&, Date, SessionCatalogCache&) { return rows; },
        .checkLanguages = [](std::vector<SessionSummary> listedRows, std::stop_token) { return listedRows; },
        .people = [] { return MeetingCatalogRead::People{}; },
        .exportsMatchLabels = [](const std::filesystem::path&, const MeetingCatalogRead::People&) { return false; },
        .progress = [](const std::filesystem::path&) { return std::optional<PostProcessingProgress>(); },
        .recordedSeconds =
            [&](const std::filesystem::path& session) {
                std::lock_guard lock(mutex);
                asked.insert(session.stem().string());
                // `at` throws for an id outside the table, so a wrong path cannot pass as an
                // unknown clock.
                return clocks.at(session.stem().string());
            },
        .freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(); },
        .now = [] { return Date{}; },
    };
    const MeetingCatalogRead::Request request{
        .root = "/sessions",
        .catalogCache = std::make_shared<SessionCatalogCache>(),
        .peopleCache = std::make_shared<MeetingPeopleCache>(testsupport::testEnv()),
    };

    const auto result = MeetingCatalogRead::run(request, dependencies);

    // Stops the test on a mismatch, because the loop below indexes both lists together. It also
    // relies on the read keeping the listed order.
    ASSERT_EQ(result.sessions.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].id);
        EXPECT_EQ(result.sessions[index].savedSeconds, cases[index].shown);
    }
    // "behind", "unknown" and "nan" are asked although their answers change nothing, while
    // "saving" and "saved" are never asked; their unchanged length alone would not prove that.
    EXPECT_EQ(asked, (std::set<std::string>{"ahead", "first-chunk", "behind", "unknown", "nan"}));
}

}  // namespace MeetingCatalogReadTests
}  // namespace auren
