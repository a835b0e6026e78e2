#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "ControlTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// A recorder launcher for controllers that start no meeting.
class UnusedRecorderLauncher final : public RecorderLauncher {
public:
    std::optional<std::int32_t> launch(const MeetingStartSettings&, const std::string&, const std::filesystem::path&,
                                       const std::optional<std::filesystem::path>&) override {
        return std::nullopt;
    }
    bool terminate(const std::string&) override { return false; }
};

// The rows a controller's listings of the sessions folder get, set by the
// test; each listing is counted, and the next one can be held back until the
// test lets it go. Called on the worker pool.
class ListedRows {
public:
    void set(std::vector<SessionSummary> rows) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    // The next listing takes the rows of its start, then waits until `release`.
    void holdNext() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    SessionLister lister() {
        return [this](const std::filesystem::path&, Date, SessionCatalogCache* cache) {
            std::unique_lock lock(mutex_);
            count_ += 1;
            if (cache) caches_.insert(cache);
            std::vector<SessionSummary> taken = rows_;
            if (std::exchange(holdNext_, false)) {
                waiting_ += 1;
                changed_.wait(lock, [&] { return released_; });
                waiting_ -= 1;
            }
            return taken;
        };
    }
    // The catalogue caches the listings were given.
    std::set<SessionCatalogCache*> caches() const {
        std::lock_guard lock(mutex_);
        return caches_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SessionSummary> rows_;
    std::set<SessionCatalogCache*> caches_;
    std::size_t count_ = 0;
    std::size_t waiting_ = 0;
    bool holdNext_ = false;
    bool released_ = false;
};

// A meeting listed as the catalogue shows a recorded, finished meeting
// created `age` before `now`: transcribed, its speakers never labelled.
inline SessionSummary finishedMeeting(const std::string& id, const std::filesystem::path& root, Date now,
                                      std::chrono::seconds age) {
    SessionSummary row;
    row.id = id;
    row.directory = root / (id + ".auren");
    row.name = "Meeting " + id;
    row.createdAt = now - age;
    row.origin = MeetingOrigin::recorded;
    row.state = SessionState::complete;
    row.transcriptID = "transcript-1";
    row.speakerState = SpeakerLabelState::none;
    row.liveness = RecorderLiveness::dead;
    return row;
}

// The same meeting with labels of run `runID` that became ready `age` before `now`.
inline SessionSummary labelledMeeting(const std::string& id, const std::filesystem::path& root, Date now,
                                      std::chrono::seconds age, const std::string& runID) {
    SessionSummary row = finishedMeeting(id, root, now, age);
    row.speakerState = SpeakerLabelState::labelled;
    row.runID = runID;
    row.labelsReadyAt = now - age;
    return row;
}

// A controller over a temporary sessions folder whose listings, persistence
// and callbacks the test sees, on a pumped main executor.
struct FollowUpFixture {
    explicit FollowUpFixture(std::size_t workers = 1) : pool(workers) {
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(handOver);
    }
    ~FollowUpFixture() {
        controller.reset();
        main->runUntilIdle();
    }

    TemporaryFolder folder;
    std::filesystem::path root = folder.path() / "Sessions";
    std::filesystem::path handOver = folder.path() / "tmp";
    WorkerPool pool;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(pool);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<MaintenanceLauncher> maintenance;
    Date now = currentDate();
    bool modelsInstalled = true;
    std::set<std::string> underReview;
    ListedRows rows;
    bool listsTheFolder = false;  // the real catalogue instead of `rows`
    std::function<bool(const std::filesystem::path&)> labelsReady;  // empty: the saved labels

    std::vector<MeetingEffect> effects;
    std::size_t inUseChanges = 0;
    std::vector<std::pair<std::string, bool>> autoRelabels;
    RelabelAttempts attempts;
    std::vector<RelabelAttempts> savedAttempts;
    DismissedOffers dismissed;
    std::vector<DismissedOffers> savedDismissed;
    std::shared_ptr<MeetingController> controller;

    MeetingController& make() {
        MeetingControllerSetup setup{.env = testsupport::testEnv()};
        setup.main = main;
        setup.timer = timer;
        setup.root = root;
        setup.launcher = std::make_shared<UnusedRecorderLauncher>();
        setup.maintenance = maintenance;
        setup.modelsInstalled = [this] { return modelsInstalled; };
        setup.now = [this] { return now; };
        setup.onEffect = [this](const MeetingEffect& effect) { effects.push_back(effect); };
        setup.sessionsUnderReview = [this] { return underReview; };
        setup.onSessionsInUseChanged = [this] { inUseChanges += 1; };
        setup.onAutoRelabel = [this](const AutoRelabelChange& change) {
            autoRelabels.emplace_back(change.sessionID, change.running);
        };
        setup.loadRelabelAttempts = [this] { return attempts; };
        setup.saveRelabelAttempts = [this](const RelabelAttempts& value) {
            attempts = value;
            savedAttempts.push_back(value);
        };
        setup.loadDismissedOffers = [this] { return dismissed; };
        setup.saveDismissedOffers = [this](const DismissedOffers& value) {
            dismissed = value;
            savedDismissed.push_back(value);
        };
        if (!listsTheFolder) setup.listSessions = rows.lister();
        setup.labelsReady = labelsReady;
        setup.vocabularyDirectory = handOver;
        controller = MeetingController::make(std::move(setup));
        return *controller;
    }

    // The offers made and withdrawn, in order: "offer <id> <name>" or "clear <id>".
    std::vector<std::string> offerEffects() const {
        std::vector<std::string> found;
        for (const auto& effect : effects) {
            if (const auto* offer = std::get_if<MeetingEffect::OfferNaming>(&effect.value)) {
                found.push_back("offer " + offer->sessionID + " " + offer->name);
            } else if (const auto* clear = std::get_if<MeetingEffect::ClearNamingOffer>(&effect.value)) {
                found.push_back("clear " + clear->sessionID);
            }
        }
        return found;
    }

    // Pumps until `count` listings ran and their answers were taken in.
    bool listed(std::size_t count) {
        const bool reached = pumpUntil(*main, [&] { return rows.count() >= count; });
        flush();
        return reached;
    }

    // Pumps until the work sent to the pool so far came back: with the one
    // worker the fixture has unless a test asks for more, a job sent now
    // runs after it, and its answer is taken in after theirs.
    void flush() {
        auto marker = auren::launch(main, []() -> Task<void> {
            Task<int> job = offload([](std::stop_token) { return 0; });
            co_await std::move(job);
        }());
        pumpUntil(*main, [&] { return marker.isFinished(); });
        main->runUntilIdle();
    }
};

}  // namespace auren::testsupport
