#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/OnDrop.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

// The handle of work running on a worker pool: cooperative cancellation
// through the work's std::stop_token, and a blocking wait for its result.
// Handles are cheap to copy; all copies refer to the same work. The work owns
// everything it uses (it is moved to the pool and may outlive whoever started
// it); the pool's owner joins it.
template <class T>
class TaskHandle {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Asks the work to stop: its token reports stop_requested().
    void cancel() const { state_->stop.request_stop(); }
    bool isCancelled() const { return state_->stop.stop_requested(); }

    bool isFinished() const {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }

    // Blocks until the work has ended.
    void wait() const {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->finished; });
    }

    // Blocks until the work has ended or `token` is stopped; true when the
    // work has ended.
    bool wait(std::stop_token token) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait(lock, token, [&] { return state_->finished; });
    }

    // Waits for the work, then returns a copy of its value or rethrows its
    // exception.
    T get() const {
        wait();
        std::lock_guard lock(state_->mutex);
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

    // Starts `work(token)` on `workers` (see startTask).
    template <class F>
    static TaskHandle start(WorkerPool& workers, F work);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool finished = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::stop_source stop;
    };

    TaskHandle() : state_(std::make_shared<State>()) {}

    std::shared_ptr<State> state_;
};

template <class T>
template <class F>
TaskHandle<T> TaskHandle<T>::start(WorkerPool& workers, F work) {
    TaskHandle handle;
    // The first end decides; a later one changes nothing.
    const auto finish = [](State& state, std::optional<Value> value, std::exception_ptr error) {
        {
            std::lock_guard lock(state.mutex);
            if (state.finished) return;
            state.value = std::move(value);
            state.error = error;
            state.finished = true;
        }
        state.changed.notify_all();
    };
    // A job the pool destroys without running it (refused, or dropped by the
    // shutdown while it waited for a thread) ends the handle with
    // CancellationError; after a run the handle has ended already.
    auto cancelUnrun = [state = handle.state_, finish] {
        finish(*state, std::nullopt, std::make_exception_ptr(CancellationError()));
    };
    workers.submit(
        [state = handle.state_, work = std::move(work), finish,
         unrun = OnDrop<decltype(cancelUnrun)>(std::move(cancelUnrun))](std::stop_token token) mutable {
            std::optional<Value> value;
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<T>) {
                    work(token);
                    value.emplace();
                } else {
                    value.emplace(work(token));
                }
            } catch (...) {
                error = std::current_exception();
            }
            finish(*state, std::move(value), error);
        },
        handle.state_->stop.get_token());
    return handle;
}

// Starts `work(token)` on `workers` and returns its handle. The token is
// stopped by the handle's cancel() and by the pool's shutdown. When the pool
// shuts down before the work started, the work never runs and the handle
// ends with CancellationError (at once when it was shutting down already).
template <class F>
auto startTask(WorkerPool& workers, F work) -> TaskHandle<std::invoke_result_t<F&, std::stop_token>> {
    return TaskHandle<std::invoke_result_t<F&, std::stop_token>>::start(workers, std::move(work));
}

}  // namespace auren
