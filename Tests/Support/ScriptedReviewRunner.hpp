#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren::testsupport {

// A runner of review operations for tests of the queue engine: each
// operation it is handed is recorded, `effect` is called with it, then it
// ends with the next scripted outcome (success once the script is used up).
// It can keep the next operation running until release(), and counts how
// many run at once. With `rereads`, a reload or an export rewrite is carried
// out by the session itself (ReviewQueueEngine::rereadRunner) instead of the
// script. Make the review's queue engine with reviewRunner()
// (ReviewQueueEngine::make).
class ScriptedReviewRunner : public std::enable_shared_from_this<ScriptedReviewRunner> {
public:
    std::deque<std::exception_ptr> outcomes;  // null: success
    std::function<void(ReviewSession&, ReviewOperation&)> effect;
    bool holdNext = false;
    bool rereads = false;

    std::vector<std::shared_ptr<ReviewOperation>> ran;  // in the order they started
    std::size_t running = 0;
    std::size_t mostAtOnce = 0;

    static std::shared_ptr<ScriptedReviewRunner> make() { return std::make_shared<ScriptedReviewRunner>(); }

    // The runner to make the engine with; it holds this runner weakly.
    ReviewRunner reviewRunner() {
        const std::weak_ptr<ScriptedReviewRunner> weak = weak_from_this();
        return [weak](std::shared_ptr<ReviewSession> session, std::shared_ptr<ReviewOperation> operation) {
            return run(weak.lock(), std::move(session), std::move(operation));
        };
    }

    bool isHolding() const { return held_.has_value(); }
    void release() {
        auto held = std::exchange(held_, std::nullopt);
        if (held) held->resolve();
    }

private:
    static Task<void> run(std::shared_ptr<ScriptedReviewRunner> runner, std::shared_ptr<ReviewSession> session,
                          std::shared_ptr<ReviewOperation> operation) {
        runner->ran.push_back(operation);
        runner->mostAtOnce = std::max(runner->mostAtOnce, ++runner->running);
        if (runner->effect) runner->effect(*session, *operation);
        if (runner->holdNext) {
            runner->holdNext = false;
            auto made = makePending<void>();
            runner->held_.emplace(std::move(made.first));
            co_await std::move(made.second);
        }
        --runner->running;
        if (runner->rereads && (std::holds_alternative<ReviewOperation::Reload>(operation->kind) ||
                                std::holds_alternative<ReviewOperation::Exports>(operation->kind))) {
            co_await ReviewQueueEngine::rereadRunner()(std::move(session), std::move(operation));
            co_return;
        }
        std::exception_ptr outcome;
        if (!runner->outcomes.empty()) {
            outcome = runner->outcomes.front();
            runner->outcomes.pop_front();
        }
        if (outcome) std::rethrow_exception(outcome);
    }

    std::optional<Resolver<void>> held_;
};

}  // namespace auren::testsupport
