#pragma once

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewEngine.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren::testsupport {

// A review engine for tests of the review model: its drain runs the queued
// operations one at a time in queue order, each finished with the next
// scripted outcome (success once the script is used up), and can hold one
// operation running until the test releases it; its recompute shows the
// saved projection with the optimistic actions of every unreloaded and
// queued operation not undone. The sample calls are only counted; dropping
// the voices does what a real engine does to the session's voice fields, and
// a voice pass is only recorded (its task ends at once), so that a test
// plays the pass's part itself.
// On the session's main executor, like a real engine.
class ScriptedReviewEngine final : public ReviewEngine, public std::enable_shared_from_this<ScriptedReviewEngine> {
public:
    // The outcomes of the operations the drain runs, in order; null: success.
    std::deque<std::exception_ptr> outcomes;
    // Hold the next operation that starts running until release().
    bool holdNext = false;

    int drainsStarted = 0;
    int recomputes = 0;
    int sampleSyncHolds = 0;
    int sampleSyncSchedules = 0;
    int voiceDrops = 0;
    int voicePasses = 0;
    std::vector<ReviewVoicePass> passes;  // every pass started, in order
    std::vector<std::shared_ptr<ReviewOperation>> ran;  // in the order they started
    std::vector<LaunchedTask<void>> drains;

    static std::shared_ptr<ScriptedReviewEngine> make() { return std::make_shared<ScriptedReviewEngine>(); }

    bool isHolding() const { return held_.has_value(); }
    // Lets the held operation go on to its outcome.
    void release() {
        auto held = std::exchange(held_, std::nullopt);
        if (held) held->resolve();
    }

    void startDraining(const std::shared_ptr<ReviewSession>& session) override {
        ++drainsStarted;
        drains.push_back(launch(session->main(), drain(shared_from_this(), session)));
    }

    void recomputeProjection(ReviewSession& session) override {
        ++recomputes;
        auto& state = session.state();
        std::optional<SpeakerProjection> shown = state.savedProjection;
        if (shown) {
            for (const auto* operations : {&session.editQueue().unreloaded(), &session.editQueue().operations()}) {
                for (const auto& operation : *operations) {
                    if (operation->undone) continue;
                    for (std::size_t index = 0; index < operation->optimistic.size(); ++index) {
                        shown = shown->applying(operation->optimistic[index], operation->optimisticIDs[index]);
                    }
                }
            }
        }
        session.show(std::move(shown));
    }

    std::optional<std::string> activityText(const ReviewSession& session,
                                            const ReviewOperation& operation) const override {
        if (std::holds_alternative<ReviewOperation::Relabel>(operation.kind)) return "Labelling speakers again…";
        if (std::holds_alternative<ReviewOperation::Reload>(operation.kind)) return std::nullopt;
        if (std::holds_alternative<ReviewOperation::Exports>(operation.kind)) {
            if (session.exports().pending) return "Updating the transcript files…";
            return std::nullopt;
        }
        return "Saving…";
    }

    void holdSampleSync(ReviewSession&) override { ++sampleSyncHolds; }
    void scheduleSampleSync(ReviewSession&) override { ++sampleSyncSchedules; }
    void dropVoices(ReviewSession& session) override {
        ++voiceDrops;
        session.voiceAnalyser().forgetVoices();
    }
    LaunchedTask<void> startVoicePass(const std::shared_ptr<ReviewSession>& session, ReviewVoicePass pass) override {
        ++voicePasses;
        passes.push_back(std::move(pass));
        return launch(session->main(), noPass());
    }

private:
    static Task<void> noPass() { co_return; }

    static void changed(ReviewSession& session) {
        if (const auto onChange = session.state().onChange) onChange();
    }

    static Task<void> drain(std::shared_ptr<ScriptedReviewEngine> engine, std::shared_ptr<ReviewSession> session) {
        auto& state = session->state();
        while (!session->editQueue().operations().empty()) {
            const auto operation = session->editQueue().operations().front();
            operation->lifecycle = ReviewOperation::Lifecycle::running();
            state.activity = engine->activityText(*session, *operation);
            changed(*session);
            engine->ran.push_back(operation);
            if (engine->holdNext) {
                engine->holdNext = false;
                auto made = makePending<void>();
                engine->held_.emplace(std::move(made.first));
                co_await std::move(made.second);
            }
            std::exception_ptr outcome;
            if (!engine->outcomes.empty()) {
                outcome = engine->outcomes.front();
                engine->outcomes.pop_front();
            }
            session->editQueue().operations().erase(std::find(session->editQueue().operations().begin(), session->editQueue().operations().end(), operation));
            engine->recomputeProjection(*session);
            operation->finish(outcome);
        }
        session->editQueue().drained();
        state.activity.reset();
        changed(*session);
        engine->scheduleSampleSync(*session);
    }

    std::optional<Resolver<void>> held_;
};

}  // namespace auren::testsupport
