#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <functional>
#include <stop_token>
#include <type_traits>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableStart.hpp"
#include "AurenCore/Concurrency/InterruptCancellation.hpp"
#include "AurenCore/Concurrency/InterruptLatch.hpp"

// Runs a long command's work so that Ctrl-C (SIGINT), SIGTERM or a closed
// terminal (SIGHUP) stops it cooperatively: the first signal writes
// "Stopping… (press Ctrl-C again to quit at once)" on standard error once,
// puts the signals back to their default action (so a second one ends the
// process at once) and cancels the work's token. After a signal, `run`
// throws — CancellationError when the work finished anyway, else the work's
// own error — and `lastExitCode()` holds 128 plus the signal number, with
// which the caller ends the process after printing its own message.
namespace auren::EvalInterrupt {

inline constexpr const char* notice = "Stopping\u2026 (press Ctrl-C again to quit at once)";

namespace detail {
inline std::atomic<int>& lastExitCode() {
    static std::atomic<int> code{130};
    return code;
}
}  // namespace detail

// 130 until an interrupt has been latched, then 128 + its signal number.
inline int lastExitCode() { return detail::lastExitCode().load(); }

template <class T>
T run(std::function<T(std::stop_token)> operation) {
    CancellableStart<T> holder;
    InterruptCancellation interrupts([] { Console::err(notice); }, [&holder] { holder.cancel(); });
    TaskHandle<T> task = holder.start(WorkerPool::current(), std::move(operation));
    std::exception_ptr error;
    std::optional<typename TaskHandle<T>::Value> value;
    try {
        if constexpr (std::is_void_v<T>) {
            task.get();
            value.emplace();
        } else {
            value.emplace(task.get());
        }
    } catch (...) {
        error = std::current_exception();
    }
    interrupts.restore();  // no signal is latched after this
    const auto signal = interrupts.signal();
    if (signal) detail::lastExitCode().store(InterruptLatch::exitCode(*signal));
    if (error) std::rethrow_exception(error);
    if (signal) throw CancellationError();
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace auren::EvalInterrupt
