#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace auren {

// The handle of work running on its own detached thread: cooperative
// cancellation through the work's std::stop_token, and a blocking wait for
// its result. Handles are cheap to copy; all copies refer to the same work.
// The work owns everything it uses (it is moved to its thread and may outlive
// whoever started it).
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

    // Starts `work(token)` on a new detached thread (see detachTask).
    template <class F>
    static TaskHandle start(F work);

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
TaskHandle<T> TaskHandle<T>::start(F work) {
    TaskHandle handle;
    std::thread([state = handle.state_, work = std::move(work)]() mutable {
        std::optional<Value> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                work(state->stop.get_token());
                value.emplace();
            } else {
                value.emplace(work(state->stop.get_token()));
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(state->mutex);
            state->value = std::move(value);
            state->error = error;
            state->finished = true;
        }
        state->changed.notify_all();
    }).detach();
    return handle;
}

// Starts `work(token)` on a new detached thread and returns its handle.
template <class F>
auto detachTask(F work) -> TaskHandle<std::invoke_result_t<F&, std::stop_token>> {
    return TaskHandle<std::invoke_result_t<F&, std::stop_token>>::start(std::move(work));
}

}  // namespace auren
