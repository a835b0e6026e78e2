#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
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
        MutexLock lock(state_->mutex);
        return state_->finished;
    }

    // Blocks until the work has ended.
    void wait() const {
        MutexLock lock(state_->mutex);
        while (!state_->finished) state_->changed.wait(lock);
    }

    // Blocks until the work has ended or `token` is stopped; true when the
    // work has ended.
    bool wait(std::stop_token token) const {
        MutexLock lock(state_->mutex);
        // The condition is read by the wait, with the lock held.
        return state_->changed.wait(lock, token, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return state_->finished; });
    }

    // Waits for the work, then returns a copy of its value or rethrows its
    // exception.
    T get() const {
        wait();
        MutexLock lock(state_->mutex);
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

    // Starts `work(token)` on `workers` (see startTask).
    template <class F>
    static TaskHandle start(WorkerPool& workers, F work);

private:
    // `changed` is a std::condition_variable_any, waited on with the
    // MutexLock itself: the wait with a stop token has no ConditionVariable
    // form.
    struct State {
        Mutex mutex;
        std::condition_variable_any changed;
        bool finished AUREN_GUARDED_BY(mutex) = false;
        std::optional<Value> value AUREN_GUARDED_BY(mutex);
        std::exception_ptr error AUREN_GUARDED_BY(mutex);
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
            MutexLock lock(state.mutex);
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
