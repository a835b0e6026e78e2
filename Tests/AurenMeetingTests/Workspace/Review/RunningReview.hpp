#pragma once

// A spoken meeting (SpokenReview.hpp) opened as a review whose queue the real
// queue engine runs with the session's own runner (ReviewSaves::run), with
// a people store that knows P1 "Ann" and P2 "Bo", the launch probe as the
// tool when asked for, and the private temporary folder inside a folder of
// the test (XDG_CACHE_HOME bound for the fixture's life).

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "LaunchTestSupport.hpp"
#include "SpokenReview.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

class RunningReview {
public:
    SpokenReview review;
    std::shared_ptr<ReviewQueueEngine> engine = ReviewQueueEngine::make(ReviewQueueEngine::sessionRunner());
    std::shared_ptr<ReviewSession> session;
    std::vector<bool> relabelChanges;  // what onRelabelChange was told, in order

    explicit RunningReview(const std::vector<SpokenTurn>& turns) : review(turns) {}
    // An export rewrite still waiting on the manual clock is stopped, so
    // that its sleep does not outlive the test.
    ~RunningReview() {
        if (!session || !session->state().exports->timer) return;
        session->state().exports->timer->cancel();
        review.main->runUntilIdle();
    }
    RunningReview(const RunningReview&) = delete;
    RunningReview& operator=(const RunningReview&) = delete;

    // Opens the review of what the meeting holds now, with the people store;
    // `tool`: the launch probe is the tool (its steps in LAUNCH_PROBE_STEPS).
    ReviewSession& open(bool tool = false) {
        review.meeting().close();
        const SpeakerProfileStore people = store();
        people.update([](SpeakerProfileDatabase& database) {
            if (!database.profiles.empty()) return;
            database.profiles.push_back(samplePerson("P1", "Ann", {}, labelledSessionMade));
            database.profiles.push_back(samplePerson("P2", "Bo", {}, labelledSessionMade));
        });
        ReviewSession::Services services{.main = review.main, .engine = engine, .timer = review.timer,
                                         .session = review.meeting().session(), .env = SystemEnv::host()};
        services.profiles = people;
        services.analyseVoices = false;
        if (tool) services.maintenance = MaintenanceLauncher::make(launchProbe(), review.main, WorkerPool::current().timer());
        session = ReviewSession::make(std::move(services), ReviewReading::load(review.meeting().session(), people, testsupport::testEnv()));
        session->setOnRelabelChange([this](bool running) { relabelChanges.push_back(running); });
        return *session;
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    SpeakerProfileStore store() const { return SpeakerProfileStore(store_.path(), testsupport::testEnv()); }

    std::shared_ptr<ReviewOperation> queue(ReviewOperation::Kind kind, std::vector<SpeakerEditAction> shown = {}) {
        return session->queued(std::move(kind), std::move(shown));
    }
    // Pumps the main executor until the operation finished (false after 30 s).
    bool settle(const std::shared_ptr<ReviewOperation>& op) {
        return waitUntil([&] {
            review.main->runUntilIdle();
            return op->lifecycle.isFinished() && !editQueue().draining();
        });
    }
    // The operation's error as its kind and sentence; none for success.
    struct Failure {
        std::optional<AurenError::Kind> kind;  // none: not an AurenError
        std::string sentence;
        bool operator==(const Failure&) const = default;
    };
    static std::optional<Failure> failureOf(const ReviewOperation& op) {
        if (!op.result || !*op.result) return std::nullopt;
        try {
            std::rethrow_exception(*op.result);
        } catch (const AurenError& error) {
            return Failure{error.kind(), error.what()};
        } catch (...) {
            return Failure{std::nullopt, errorDescription(std::current_exception())};
        }
    }
    // The journal as it is on disk.
    std::vector<SpeakerEdit> journal() {
        return ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()).snapshot.journal.edits;
    }
    // The private temporary folder of the test.
    std::filesystem::path temporaryFolder() const { return AurenPaths::temporary(); }
    // The names of the command files left in the private temporary folder.
    std::vector<std::string> commandFilesLeft() const {
        std::vector<std::string> left;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(temporaryFolder(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(TemporaryArtifact::prefix)) left.push_back(name);
        }
        return left;
    }

private:
    TemporaryFolder cache_;
    EnvironmentScope cacheHome_{"XDG_CACHE_HOME", cache_.path().string()};
    TemporaryFolder store_;
};

}  // namespace auren::testsupport
