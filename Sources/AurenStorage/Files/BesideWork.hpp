#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/ThreadBeside.hpp"

namespace auren {

// One piece of blocking work run on a thread of its own beside its caller,
// who owns it: `take` waits for it and hands back its result or passes its
// error on; destruction waits for it too (an error then goes unheard). Its
// file steps go through the environment the work hands them, as its
// caller's would. When no thread can be started the work is done at once, on
// the caller's thread.
template <class T>
class BesideWork {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>, "BesideWork hands back a value");

public:
    template <class Work>
    explicit BesideWork(Work work)
        : job_([this, work = std::move(work)]() mutable {
              try {
                  result_.emplace(work());
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {
        try {
            thread_ = threadBeside([this] { job_(); });
        } catch (const std::system_error&) {
            job_();
        }
    }

    BesideWork(const BesideWork&) = delete;
    BesideWork& operator=(const BesideWork&) = delete;

    // The work's result, once it ended; its error passes through. Once only.
    T take() {
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return std::move(*result_);
    }

private:
    std::optional<T> result_;
    std::exception_ptr error_;
    std::function<void()> job_;
    std::jthread thread_;  // last: started after, and joined before, what it uses
};

}  // namespace auren
