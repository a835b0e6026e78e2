#pragma once

// A spoken meeting (SpokenReview.hpp) opened as a review whose queue the
// real queue engine runs, its operations handed to a scripted runner; the
// test thread pumps the manual main executor.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "Support/ScriptedReviewRunner.hpp"
#include "Support/TestEnv.hpp"
#include "SpokenReview.hpp"

namespace auren::testsupport {

class QueuedReview {
public:
    SpokenReview review;
    std::shared_ptr<ScriptedReviewRunner> runner = ScriptedReviewRunner::make();
    std::shared_ptr<ReviewQueueEngine> engine = ReviewQueueEngine::make(runner->reviewRunner());
    std::shared_ptr<ReviewSession> session;

    explicit QueuedReview(const std::vector<SpokenTurn>& turns) : review(turns) {}

    // Opens the review of what the meeting holds now.
    ReviewSession& open() {
        review.meeting().close();
        ReviewSession::Services services{.main = review.main, .engine = engine, .timer = review.timer,
                                         .session = review.meeting().session(), .env = SystemEnv::host()};
        services.analyseVoices = false;
        session = ReviewSession::make(std::move(services),
                                      ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()));
        return *session;
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    void pump() { review.main->runUntilIdle(); }
};

// How the waiter of an operation ended: how often it woke, and its error.
struct Waited {
    int wakes = 0;
    std::optional<std::string> error;
};

inline Task<void> waitInto(std::shared_ptr<ReviewOperation> operation, std::shared_ptr<Waited> waited) {
    Task<void> waiting = ReviewOperation::wait(std::move(operation));
    try {
        co_await std::move(waiting);
    } catch (...) {
        waited->error = errorDescription(std::current_exception());
    }
    ++waited->wakes;
}

// Launches a waiter of the operation on the review's main executor.
inline std::shared_ptr<Waited> waiter(QueuedReview& fixture, const std::shared_ptr<ReviewOperation>& operation) {
    auto waited = std::make_shared<Waited>();
    launch(fixture.review.main, waitInto(operation, waited));
    return waited;
}

}  // namespace auren::testsupport
