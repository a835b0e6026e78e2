#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/FirstWinsGate.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Recorder/StopTimeouts.hpp"
#include "AurenMeeting/Live/Replay/ReplayStepWatch.hpp"

namespace auren {

// A replay step that ran past its limit; the replayer turns it into a
// ReplayIncomplete with the same message.
class ReplayTimeout : public std::exception {
public:
    explicit ReplayTimeout(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The time limits of one replay, from the caller's stop limits; without them
// no step is limited. Starting a speech session and appending one frame may
// each take the fixed speech-finish part; finishing a session, the
// speech-finish limit for the audio it was given.
class ReplayLimits {
public:
    using Limit = std::optional<std::chrono::nanoseconds>;

    // Limited steps run on a worker of `workers` (which outlives the limits).
    ReplayLimits(std::optional<StopTimeouts> timeouts, WorkerPool& workers)
        : timeouts_(std::move(timeouts)), workers_(&workers) {}

    WorkerPool& workers() const noexcept { return *workers_; }

    Limit start() const { return fixedPart(); }
    Limit append() const { return fixedPart(); }
    Limit finish(double fedSeconds) const {
        if (!timeouts_) return std::nullopt;
        return timeouts_->speechFinish(fedSeconds);
    }

    // Runs one step (`word`: "start", "append" or "finish"). Without a limit
    // the work runs on the calling thread with `caller`'s token. With one it
    // runs on its own thread: its value or error comes back unchanged; past
    // the limit its token is stopped and ReplayTimeout is thrown (a value
    // that still arrives goes to `late`, when given); a stop of `caller`
    // stops it too and throws CancellationError.
    template <class Work>
    auto run(Limit limit, std::string_view word,
             std::function<void(typename TimedOutcome<std::invoke_result_t<Work&, std::stop_token>>::Value)> late,
             Work work,
             std::stop_token caller) const -> std::invoke_result_t<Work&, std::stop_token> {
        using T = std::invoke_result_t<Work&, std::stop_token>;
        if (!limit) return work(caller);
        auto outcome = awaitWithTimeout(*workers_,
            *limit,
            {.discardingLate = [late = std::move(late)](typename TimedOutcome<T>::Value value) {
                 if (late) late(std::move(value));
             }},
            std::move(work), caller);
        if (outcome.isTimedOut()) throw ReplayTimeout(timeoutMessage(word, *limit));
        if (outcome.isCancelled()) throw CancellationError();
        if (const auto error = outcome.error()) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) return std::move(*outcome.value());
    }

    // Runs a batch of steps of one kind (`word`), each held to `limit` from
    // its own start. Without a limit: `batch(nullptr, caller)` on the calling
    // thread. With one: `batch(watch, token)` as one job on a worker, where
    // every step the batch marks with ReplayStepWatch::Step(watch) is watched
    // by one call on the pool's timer, not a thread and a timer entry each.
    // The batch's error comes back unchanged; a step past the limit stops the
    // batch's token and throws ReplayTimeout; a stop of `caller` stops it too
    // and throws CancellationError. Nobody waits for a batch that was left
    // that way: it must own everything it uses.
    template <class Batch>
    void runSteps(Limit limit, std::string_view word, Batch batch, std::stop_token caller) const {
        if (!limit) {
            batch(static_cast<ReplayStepWatch*>(nullptr), caller);
            return;
        }
        using Outcome = TimedOutcome<void>;
        WorkerPool& workers = *workers_;
        auto gate = std::make_shared<FirstWinsGate<Outcome>>();
        const auto watch = std::make_shared<ReplayStepWatch>(workers.timer(), *limit,
                                                             [gate] { gate->resolve(Outcome::timedOut()); });
        std::stop_source batchStop;
        watch->arm();
        const bool started = workers.submit(
            [gate, watch, batch = std::move(batch)](std::stop_token token) mutable {
                std::exception_ptr error;
                try {
                    batch(watch.get(), token);
                } catch (...) {
                    error = std::current_exception();
                }
                // Outside the catch, so the waiter holds the exception's last reference.
                gate->resolve(error ? Outcome::finishedWithError(std::move(error)) : Outcome::finished({}));
            },
            batchStop.get_token());
        if (!started) {
            watch->disarm();
            throw CancellationError();
        }
        Outcome outcome = [&] {
            auto onCancel = [gate] { gate->resolve(Outcome::cancelled()); };
            const std::stop_callback<decltype(onCancel)> handler(caller, onCancel);
            return gate->wait();
        }();
        watch->disarm();
        if (!outcome.isFinished()) batchStop.request_stop();
        if (outcome.isTimedOut()) throw ReplayTimeout(timeoutMessage(word, *limit));
        if (outcome.isCancelled()) throw CancellationError();
        if (const auto error = outcome.error()) std::rethrow_exception(error);
    }

    // "Speech did not start|respond within <seconds> s while transcribing
    // the saved audio; the rest of the track is not transcribed."
    static std::string timeoutMessage(std::string_view word, std::chrono::nanoseconds limit);

    // A limit in seconds for messages: whole seconds as an integer ("30"),
    // anything else with one decimal ("2.5", "30.0" for 30.04 s).
    static std::string seconds(std::chrono::nanoseconds limit);

private:
    Limit fixedPart() const {
        if (!timeouts_) return std::nullopt;
        return timeouts_->speechFinishBase;
    }

    std::optional<StopTimeouts> timeouts_;
    WorkerPool* workers_;
};

}  // namespace auren
