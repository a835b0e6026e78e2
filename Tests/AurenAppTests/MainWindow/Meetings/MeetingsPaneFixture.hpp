#pragma once

// A Meetings pane over a real sessions folder in a temporary folder, its
// reads run on a worker pool and brought back to a main executor the test
// pumps, its re-reads on a timer the test moves, its wall clock fixed. The
// catalog seam counts the reads and may hold one at a gate or change the
// rows it lists.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>

#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeetingTests/Workspace/Sessions/SessionCatalogTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// 2026-06-10 12:00:00 UTC, the wall clock of the pane's rows.
inline constexpr std::int64_t paneNow = 1'781'092'800;
inline constexpr std::int64_t paneHour = 3600;
inline constexpr std::int64_t paneDay = 24 * paneHour;

class MeetingsPaneFixture {
public:
    MeetingsPaneFixture() {
        testApplication();
        std::filesystem::create_directories(root());
        env_ = testsupport::testEnv();
        env_.wallNow = [] { return dateFromUnixSeconds(paneNow); };
    }
    ~MeetingsPaneFixture() {
        pane_.reset();
        main_->runUntilIdle();
    }
    MeetingsPaneFixture(const MeetingsPaneFixture&) = delete;
    MeetingsPaneFixture& operator=(const MeetingsPaneFixture&) = delete;

    std::filesystem::path root() const { return folder_ / "Sessions"; }
    std::filesystem::path support() const { return folder_ / "Support"; }
    UserDefaults defaults() const { return UserDefaults(folder_ / "config", testsupport::testEnv()); }
    ManualExecutor& main() { return *main_; }
    ManualTimer& timer() { return *timer_; }

    // A finished meeting `id` named `name`, made `ago` seconds before the
    // pane's now.
    std::filesystem::path meeting(const std::string& id, const std::string& name, std::int64_t ago,
                                  const std::string& status = "complete") {
        return testsupport::finishedSession(root(), id, name, paneNow - ago, status);
    }

    // ---- The catalog seam ----
    int reads() const { return reads_.load(); }
    // The next read waits at this gate until the test opens it.
    std::shared_ptr<testsupport::TestGate> holdNextRead() {
        std::lock_guard lock(mutex_);
        gate_ = std::make_shared<testsupport::TestGate>();
        return gate_;
    }
    // Changes the rows of every later read.
    void editRows(std::function<void(std::vector<SessionSummary>&)> edit) {
        std::lock_guard lock(mutex_);
        edit_ = std::move(edit);
    }
    std::optional<std::int64_t> freeBytes = 120'500'000'000;
    bool exportsMatch = false;

    MeetingCatalogRead::Dependencies dependencies() {
        auto live = MeetingCatalogRead::Dependencies::live(env_, support());
        auto list = live.list;
        live.list = [this, list](const std::filesystem::path& root, Date now, SessionCatalogCache& cache) {
            std::shared_ptr<testsupport::TestGate> gate;
            std::function<void(std::vector<SessionSummary>&)> edit;
            {
                std::lock_guard lock(mutex_);
                gate = std::exchange(gate_, nullptr);
                edit = edit_;
            }
            ++reads_;
            if (gate) gate->wait();
            auto rows = list(root, now, cache);
            if (edit) edit(rows);
            return rows;
        };
        live.checkLanguages = [](std::vector<SessionSummary> rows, std::stop_token) { return rows; };
        live.freeBytes = [this](const std::filesystem::path&) { return freeBytes; };
        live.exportsMatchLabels = [this](const std::filesystem::path&, const MeetingCatalogRead::People&) {
            return exportsMatch;
        };
        return live;
    }

    MeetingsPane::Request request() {
        return MeetingsPane::Request{
            .root = root(),
            .perform = [](MeetingsPaneAction, const SessionSummary&) {},
            .openReview = [](const SessionSummary&) {},
            .beginUsing = [](const std::string&, const std::string&) { return true; },
            .endUsing = [](const std::string&) {},
            .liveHeader = [](const std::string&, const std::optional<SessionSummary>& row) {
                return LiveMeetingHeader::withoutOwner(row);
            },
            .main = main_,
            .timer = timer_,
            .catalog = dependencies(),
            .defaults = defaults(),
            .env = env_,
        };
    }

    MeetingsPane& pane() {
        if (!pane_) pane_ = std::make_unique<MeetingsPane>(request());
        return *pane_;
    }
    void releasePane() { pane_.reset(); }

    // Runs the main executor until no read runs and nothing is queued.
    bool settle() {
        return testsupport::waitUntil([&] {
            main_->runUntilIdle();
            return (!pane_ || !pane_->loading()) && main_->pendingCount() == 0;
        });
    }
    // Shows the section and waits for its read.
    void showAndSettle() {
        pane().sectionDidShow();
        ASSERT_TRUE(settle());
    }
    void refreshAndSettle() {
        pane().refresh();
        ASSERT_TRUE(settle());
    }

    // The titles of the rows, group titles in brackets.
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (const auto& row : pane().rows()) {
            titles.push_back(row.isGroup() ? "[" + row.groupTitle + "]" : row.meeting->displayTitle());
        }
        return titles;
    }
    std::vector<std::string> selectedIDs() { return pane().selectedSessionIDs(); }
    void selectIDs(const std::set<std::string>& ids) { pane().reloadRows(ids, false); }

private:
    testsupport::TemporaryFolder folder_;
    SystemEnv env_;
    WorkerPool workers_{2, "pane-tests"};
    std::shared_ptr<ManualExecutor> main_ = std::make_shared<ManualExecutor>(workers_);
    std::shared_ptr<ManualTimer> timer_ = std::make_shared<ManualTimer>();
    std::unique_ptr<MeetingsPane> pane_;
    std::atomic<int> reads_{0};
    std::mutex mutex_;
    std::shared_ptr<testsupport::TestGate> gate_;
    std::function<void(std::vector<SessionSummary>&)> edit_;
};

// Shows the pane and resizes it until its list is `width` pixels wide.
inline bool listAtWidth(MeetingsPane& pane, int width, int height = 420) {
    if (!pane.isVisible()) {
        pane.resize(width + 80, height);
        static_cast<QWidget&>(pane).show();
        if (!QTest::qWaitForWindowExposed(&pane)) return false;
    }
    QWidget* list = pane.views().table->viewport();
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            const int difference = width - list->width();
            if (difference != 0) pane.resize(pane.width() + difference, pane.height());
            QCoreApplication::processEvents();
            return list->width() == width;
        },
        5000);
}

}  // namespace auren::apptests
