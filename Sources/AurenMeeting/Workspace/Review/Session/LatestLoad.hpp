#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

// Runs one load at a time for an object of the main executor and delivers
// only the outcome of the latest request: an outcome that arrives after a
// newer start, after cancel(), or after the loader went away is dropped.
//
// The work runs on the main executor's worker pool (offload) with a token
// that cancel() and the next start() stop; the completion runs on the main
// executor. start, cancel and the readers are for the main executor's thread
// only. A loader is held by a shared_ptr; its request holds it weakly, so a
// loader released while loading delivers nothing (its work still runs to
// its end on the pool, which joins it).
template <class T>
class LatestLoad : public std::enable_shared_from_this<LatestLoad<T>> {
public:
    // The value, or what the work threw (CancellationError included).
    using Outcome = std::variant<T, std::exception_ptr>;
    using Work = std::function<T(std::stop_token)>;
    using Completion = std::function<void(Outcome)>;

    static std::shared_ptr<LatestLoad> make(std::shared_ptr<Executor> main) {
        return std::shared_ptr<LatestLoad>(new LatestLoad(std::move(main)));
    }

    LatestLoad(const LatestLoad&) = delete;
    LatestLoad& operator=(const LatestLoad&) = delete;

    // Cancels the current request and starts a new one; returns at once.
    // When the latest request's work ends, `task` is cleared and isLoading
    // becomes false before `completion` is called with the outcome.
    void start(Work work, Completion completion) {
        cancel();
        const std::uint64_t request = generation_;
        loading_ = true;
        task_ = launch(main_, run(this->weak_from_this(), request, std::move(work), std::move(completion)));
    }

    // Drops the current request (its completion is never called, whether or
    // not its work stops early) and stops its work's token.
    void cancel() {
        ++generation_;
        if (task_) task_->cancel();
        task_.reset();
        loading_ = false;
    }

    bool isLoading() const noexcept { return loading_; }
    // The task of the current request, if any.
    const std::optional<LaunchedTask<void>>& task() const noexcept { return task_; }
    // Counts starts and cancels.
    std::uint64_t generation() const noexcept { return generation_; }

private:
    explicit LatestLoad(std::shared_ptr<Executor> main) : main_(std::move(main)) {}

    static Task<void> run(std::weak_ptr<LatestLoad> weak, std::uint64_t request, Work work, Completion completion) {
        std::optional<Outcome> outcome;
        try {
            Task<T> loading = offload(std::move(work));
            outcome.emplace(std::in_place_index<0>, co_await std::move(loading));
        } catch (...) {
            outcome.emplace(std::in_place_index<1>, std::current_exception());
        }
        // Back on the main executor: only the latest request delivers.
        const auto loader = weak.lock();
        if (!loader || loader->generation_ != request) co_return;
        loader->task_.reset();
        loader->loading_ = false;
        completion(std::move(*outcome));
    }

    const std::shared_ptr<Executor> main_;
    bool loading_ = false;
    std::optional<LaunchedTask<void>> task_;
    std::uint64_t generation_ = 0;
};

}  // namespace auren
