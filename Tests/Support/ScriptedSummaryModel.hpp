#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModel.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModelError.hpp"

namespace auren::testsupport {

// A summary model that answers from a script: each request to `notes` takes
// the next step of the notes script, each request to `summary` the next step
// of the summary script (a usable answer once a script has run out). A step
// answers, throws, or hangs until the request's stop token is stopped (a
// request that times out), after running its `before` hook on the model's
// thread. Every request is recorded, in order. Safe from any thread; the
// model's functions share this script, which outlives them.
class ScriptedSummaryModel {
public:
    struct Hang {};

    struct Step {
        std::variant<MeetingSummaryNotes, MeetingSummaryDraft, std::exception_ptr, Hang> outcome;
        std::function<void()> before{};
    };

    enum class Function { notes, summary };

    struct Request {
        Function function;
        std::string instructions;
        std::string prompt;
    };

    static Step notes(std::vector<std::string> notes, bool refused = false) {
        return {MeetingSummaryNotes{std::move(notes), refused}};
    }
    static Step draft(MeetingSummaryDraft draft) { return {std::move(draft)}; }
    template <class Error>
    static Step error(Error error) {
        return {std::make_exception_ptr(std::move(error))};
    }
    static Step contextExceeded() { return error(MeetingSummaryModelError::contextExceeded()); }
    static Step refused() { return error(MeetingSummaryModelError::refused()); }
    static Step busy() { return error(MeetingSummaryModelError::busy()); }
    static Step hang() { return {Hang{}}; }

    // The answer of a script that has run out.
    static MeetingSummaryNotes usableNotes() { return {{"The team went over the plan for the week."}, false}; }
    static MeetingSummaryDraft usableDraft() {
        return {"Weekly planning", "The team went over the plan for the week.", {"The plan stands."},
                {"Send the plan to everyone."}, false};
    }

    ScriptedSummaryModel() = default;
    ScriptedSummaryModel(std::vector<Step> notesScript, std::vector<Step> summaryScript) {
        for (auto& step : notesScript) state_->notes.push_back(std::move(step));
        for (auto& step : summaryScript) state_->summary.push_back(std::move(step));
    }

    void addNotes(Step step) {
        const std::lock_guard lock(state_->mutex);
        state_->notes.push_back(std::move(step));
    }
    void addSummary(Step step) {
        const std::lock_guard lock(state_->mutex);
        state_->summary.push_back(std::move(step));
    }

    MeetingSummaryModel model(std::int64_t contextTokens = 4096, std::string name = "scripted") const {
        MeetingSummaryModel model;
        model.name = std::move(name);
        model.contextTokens = contextTokens;
        model.notes = [state = state_](const std::string& instructions, const std::string& prompt,
                                       std::stop_token token) {
            auto outcome = answer(*state, Function::notes, instructions, prompt, token);
            if (auto* notes = std::get_if<MeetingSummaryNotes>(&outcome)) return *notes;
            if (std::holds_alternative<std::monostate>(outcome)) return usableNotes();
            throw std::logic_error("the notes script holds a summary answer");
        };
        model.summary = [state = state_](const std::string& instructions, const std::string& prompt,
                                         std::stop_token token) {
            auto outcome = answer(*state, Function::summary, instructions, prompt, token);
            if (auto* draft = std::get_if<MeetingSummaryDraft>(&outcome)) return *draft;
            if (std::holds_alternative<std::monostate>(outcome)) return usableDraft();
            throw std::logic_error("the summary script holds a notes answer");
        };
        return model;
    }

    std::vector<Request> requests() const {
        const std::lock_guard lock(state_->mutex);
        return state_->requests;
    }

    // Requests made so far, and requests that have returned or thrown.
    std::size_t calls() const {
        const std::lock_guard lock(state_->mutex);
        return state_->requests.size();
    }
    std::size_t ended() const {
        const std::lock_guard lock(state_->mutex);
        return state_->ended;
    }

    // The prompts of the requests to one function, in order.
    std::vector<std::string> prompts(Function function) const {
        std::vector<std::string> found;
        for (const auto& request : requests())
            if (request.function == function) found.push_back(request.prompt);
        return found;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::deque<Step> notes;
        std::deque<Step> summary;
        std::vector<Request> requests;
        std::size_t ended = 0;
    };

    using Outcome = std::variant<std::monostate, MeetingSummaryNotes, MeetingSummaryDraft>;

    // Counts the request's end however it leaves.
    struct EndCount {
        State& state;
        ~EndCount() {
            const std::lock_guard lock(state.mutex);
            ++state.ended;
            state.changed.notify_all();
        }
    };

    static Outcome answer(State& state, Function function, const std::string& instructions,
                          const std::string& prompt, std::stop_token token) {
        EndCount count{state};
        std::optional<Step> step;
        {
            const std::lock_guard lock(state.mutex);
            state.requests.push_back({function, instructions, prompt});
            auto& script = function == Function::notes ? state.notes : state.summary;
            if (!script.empty()) {
                step = std::move(script.front());
                script.pop_front();
            }
        }
        if (!step) return std::monostate{};
        if (step->before) step->before();
        if (auto* notes = std::get_if<MeetingSummaryNotes>(&step->outcome)) return *notes;
        if (auto* draft = std::get_if<MeetingSummaryDraft>(&step->outcome)) return *draft;
        if (auto* error = std::get_if<std::exception_ptr>(&step->outcome)) std::rethrow_exception(*error);
        // Hang until the caller stops waiting (30 s at most, a guard).
        std::unique_lock lock(state.mutex);
        state.changed.wait_until(lock, token, std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                 [] { return false; });
        throw CancellationError();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace auren::testsupport
