#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

// The coroutine kit: main-thread code that awaits and must let other work of
// its thread run meanwhile is written as coroutines returning Task<T>.
//
//   Task<int> answer();                        // a coroutine: co_await, co_return
//   auto running = launch(main, answer());     // starts it on the executor `main`
//   int value = co_await running;              // from another task: its result
//
// A Task does nothing until it is awaited (it then runs inside the awaiting
// task) or launched (it becomes a task of its own on an executor). Every
// resumption of a launched task, and of every task it awaits, runs as a job
// of its executor, so a task touches its thread's state only on that thread.
// Awaiting work elsewhere (Pending, offload, runOn, sleeps: see the other
// headers) suspends the task and posts its continuation back to the executor.
//
// Cancellation is cooperative: `cancel()` on a launched task stops the token
// that it and every task it awaits see (`co_await currentToken()`); sleeps
// end early, and the code decides itself what else to do.
//
// Lifetime: a launched task lives while its handles hold it or something can
// still resume it (a queued job, the producer of a pending result, a task it
// awaits). Its coroutine frames go as soon as the outermost coroutine
// returns; the handles then keep only the result. When nothing can resume it
// any more (its executor went with its next step queued), its frames are
// destroyed without running on; a pending result whose every producer is
// gone resumes its waiter with CancellationError. Coroutines must therefore
// own what they use: take parameters by value and never make a Task from a
// lambda that captures.
//
// GCC 12 destroys a capturing lambda that appears inside a co_await
// expression twice: make the awaited Task first, then await it by name.
namespace auren {

template <class T>
class Task;

namespace detail {

// The state of one launched task: the executor it runs on, its cancellation,
// the outermost coroutine frame (owned) and who waits for its end.
class TaskRoot : public std::enable_shared_from_this<TaskRoot> {
public:
    TaskRoot(std::weak_ptr<Executor> executor, std::coroutine_handle<> frame)
        : executor_(std::move(executor)), frame_(frame) {}
    TaskRoot(const TaskRoot&) = delete;
    TaskRoot& operator=(const TaskRoot&) = delete;
    virtual ~TaskRoot() {
        if (frame_) frame_.destroy();
    }

    std::stop_token token() const noexcept { return stop_.get_token(); }
    void cancel() noexcept { stop_.request_stop(); }
    bool isCancelled() const noexcept { return stop_.stop_requested(); }
    std::shared_ptr<Executor> executor() const { return executor_.lock(); }

    // Queues `handle.resume()` as a job of the executor; the job keeps this
    // task alive until it has run. Without an executor nothing runs, and
    // neither does a job the executor drops unrun: the task can never go on,
    // so it lets go of the tasks that wait for its end (each holds it in
    // turn, and neither would ever go).
    void schedule(std::coroutine_handle<> handle) {
        const auto executor = executor_.lock();
        if (!executor) {
            abandon();
            return;
        }
        executor->post([step = std::make_shared<Step>(shared_from_this(), handle)] { step->run(); });
    }

    bool isFinished() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return finished_;
    }

    void waitUntilFinished() const AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        while (!finished_) finishedSignal_.wait(lock);
    }

    // Resumes `joiner` (a suspended coroutine of task `owner`) once this task
    // has finished; false when it already has (the joiner goes on at once).
    bool addJoiner(std::shared_ptr<TaskRoot> owner, std::coroutine_handle<> joiner) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (finished_) return false;
        joiners_.emplace_back(std::move(owner), joiner);
        return true;
    }

    // Called once, from the outermost coroutine's final step, after its
    // result was stored: its frame is destroyed (and with it what the
    // coroutine still held), then whoever waits is told.
    void finish() AUREN_EXCLUDES(mutex_) {
        std::exchange(frame_, {}).destroy();
        std::vector<std::pair<std::shared_ptr<TaskRoot>, std::coroutine_handle<>>> joiners;
        {
            MutexLock lock(mutex_);
            finished_ = true;
            joiners.swap(joiners_);
        }
        finishedSignal_.notifyAll();
        for (auto& [owner, handle] : joiners) owner->schedule(handle);
    }

private:
    // One queued step: run once, or, dropped unrun, the task abandoned.
    class Step {
    public:
        Step(std::shared_ptr<TaskRoot> root, std::coroutine_handle<> handle)
            : root_(std::move(root)), handle_(handle) {}
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ~Step() {
            if (!ran_) root_->abandon();
        }
        void run() {
            ran_ = true;
            handle_.resume();
        }

    private:
        const std::shared_ptr<TaskRoot> root_;
        const std::coroutine_handle<> handle_;
        bool ran_ = false;
    };

    // The waiting tasks let go, outside the lock: their frames may go with
    // them, and with those frames the last handles to this task but the
    // caller's.
    void abandon() AUREN_EXCLUDES(mutex_) {
        std::vector<std::pair<std::shared_ptr<TaskRoot>, std::coroutine_handle<>>> joiners;
        {
            MutexLock lock(mutex_);
            joiners.swap(joiners_);
        }
    }

    const std::weak_ptr<Executor> executor_;
    std::coroutine_handle<> frame_;  // touched by the task's own steps only
    std::stop_source stop_;

    mutable Mutex mutex_;
    mutable ConditionVariable finishedSignal_;
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;
    std::vector<std::pair<std::shared_ptr<TaskRoot>, std::coroutine_handle<>>> joiners_ AUREN_GUARDED_BY(mutex_);
};

// A launched task with the result its outermost coroutine left.
template <class T>
class TypedRoot final : public TaskRoot {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using TaskRoot::TaskRoot;

    std::variant<std::monostate, Value, std::exception_ptr> result;

    // A copy of the result; rethrows the task's exception. Only once finished.
    Value copy() const {
        if (const auto* error = std::get_if<2>(&result)) std::rethrow_exception(*error);
        return std::get<1>(result);
    }
};

// What every coroutine of the kit knows: the launched task it runs in and
// the coroutine to continue when it ends (none for the outermost one).
struct PromiseBase {
    TaskRoot* root = nullptr;
    std::coroutine_handle<> continuation;
};

template <class P>
concept KitPromise = std::is_base_of_v<PromiseBase, P>;

template <class T>
struct Promise;

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) const noexcept {
        auto& promise = handle.promise();
        if (promise.continuation) return promise.continuation;
        // The outermost coroutine: the result moves to the task, and the
        // frame goes at once. The job running this step keeps the task alive.
        auto* root = static_cast<TypedRoot<typename P::ResultType>*>(promise.root);
        root->result = std::move(promise.result);
        root->finish();
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct Promise : PromiseBase {
    using ResultType = T;
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::variant<std::monostate, Value, std::exception_ptr> result;

    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { result.template emplace<2>(std::current_exception()); }

    // The result, moved out; rethrows the coroutine's exception.
    Value take() {
        if (auto* error = std::get_if<2>(&result)) std::rethrow_exception(*error);
        return std::move(std::get<1>(result));
    }
};

template <class T>
struct ValuePromise : Promise<T> {
    void return_value(T value) { this->result.template emplace<1>(std::move(value)); }
};

struct VoidPromise : Promise<void> {
    void return_void() noexcept { result.emplace<1>(); }
};

template <class T>
struct TaskAwaiter {
    std::coroutine_handle<std::conditional_t<std::is_void_v<T>, VoidPromise, ValuePromise<T>>> handle;

    bool await_ready() const noexcept { return false; }
    template <KitPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        handle.promise().root = awaiting.promise().root;
        handle.promise().continuation = awaiting;
        return handle;
    }
    T await_resume() {
        if constexpr (std::is_void_v<T>) {
            handle.promise().take();
        } else {
            return handle.promise().take();
        }
    }
};

// Waits for a launched task's end and yields a copy of its result.
template <class T>
struct JoinAwaiter {
    std::shared_ptr<TypedRoot<T>> root;

    bool await_ready() const { return root->isFinished(); }
    template <KitPromise P>
    bool await_suspend(std::coroutine_handle<P> awaiting) {
        return root->addJoiner(awaiting.promise().root->shared_from_this(), awaiting);
    }
    T await_resume() const {
        if constexpr (std::is_void_v<T>) {
            root->copy();
        } else {
            return root->copy();
        }
    }
};

}  // namespace detail

// A coroutine that yields a T (or throws). Move-only; owns its frame until it
// is awaited to its end or launched.
template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = std::conditional_t<std::is_void_v<T>, detail::VoidPromise, detail::ValuePromise<T>>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool isValid() const noexcept { return static_cast<bool>(handle_); }

    // Hands the frame over (to `launch`).
    Handle release() noexcept { return std::exchange(handle_, {}); }

    // Awaiting runs the coroutine inside the awaiting task and yields its result.
    detail::TaskAwaiter<T> operator co_await() && noexcept { return detail::TaskAwaiter<T>{handle_}; }

private:
    Handle handle_;
};

namespace detail {

template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    using Handle = typename Task<T>::Handle;
    return Task<T>(Handle::from_promise(static_cast<typename Task<T>::promise_type&>(*this)));
}

// Awaitables that only look at the awaiting task and go on at once.
template <class Read>
struct ContextAwaiter {
    Read read;
    std::invoke_result_t<Read&, TaskRoot&> value{};
    bool await_ready() const noexcept { return false; }
    template <KitPromise P>
    bool await_suspend(std::coroutine_handle<P> awaiting) {
        value = read(*awaiting.promise().root);
        return false;
    }
    auto await_resume() { return std::move(value); }
};

}  // namespace detail

// `co_await currentToken()`: the cancellation token of the running task.
inline auto currentToken() {
    auto read = [](detail::TaskRoot& root) { return root.token(); };
    return detail::ContextAwaiter<decltype(read)>{read};
}

// `co_await currentExecutor()`: the executor the running task runs on
// (null once it is gone).
inline auto currentExecutor() {
    auto read = [](detail::TaskRoot& root) { return root.executor(); };
    return detail::ContextAwaiter<decltype(read)>{read};
}

// `co_await currentWorkers()`: the worker pool of the executor the running
// task runs on (null when it has none or is gone).
inline auto currentWorkers() {
    auto read = [](detail::TaskRoot& root) -> WorkerPool* {
        const auto executor = root.executor();
        return executor ? executor->workers() : nullptr;
    };
    return detail::ContextAwaiter<decltype(read)>{read};
}

// A launched task. Handles are cheap to copy and all refer to the same task;
// dropping them does not stop it.
template <class T = void>
class LaunchedTask {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    void cancel() const noexcept { root_->cancel(); }
    bool isCancelled() const noexcept { return root_->isCancelled(); }
    bool isFinished() const { return root_->isFinished(); }

    // Blocks the calling thread until the task has ended. Never on the
    // task's own executor thread: the task could not go on.
    void wait() const { root_->waitUntilFinished(); }

    // Waits as `wait`, then returns a copy of the result or rethrows the
    // task's exception.
    T get() const {
        wait();
        if constexpr (std::is_void_v<T>) {
            root_->copy();
        } else {
            return root_->copy();
        }
    }

    // From another task: waits for this one's end without blocking, then
    // yields a copy of its result (or rethrows its exception). Cancelling the
    // awaiting task does not cancel this one.
    detail::JoinAwaiter<T> operator co_await() const noexcept { return detail::JoinAwaiter<T>{root_}; }

    bool operator==(const LaunchedTask& other) const noexcept { return root_ == other.root_; }

private:
    template <class U>
    friend LaunchedTask<U> launch(const std::shared_ptr<Executor>& executor, Task<U> task);

    explicit LaunchedTask(std::shared_ptr<detail::TypedRoot<T>> root) : root_(std::move(root)) {}

    std::shared_ptr<detail::TypedRoot<T>> root_;
};

// Starts `task` as a task of its own: its first step is queued on `executor`
// (it never runs inside this call). The executor is held weakly: once it is
// gone the task runs no more.
template <class T>
LaunchedTask<T> launch(const std::shared_ptr<Executor>& executor, Task<T> task) {
    const auto handle = task.release();
    auto root = std::make_shared<detail::TypedRoot<T>>(executor, handle);
    handle.promise().root = root.get();
    root->schedule(handle);
    return LaunchedTask<T>(std::move(root));
}

}  // namespace auren
