#pragma once

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren {

// One piece of blocking work run on a thread of its own beside its caller,
// who owns it: `take` waits for it and hands back its result or passes its
// error on; destruction waits for it too (an error then goes unheard). The
// storage layer's hooks bound on the caller's thread go along, so a harness
// sees the work's file steps as the caller's.
template <class T>
class BesideWork {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>, "BesideWork hands back a value");

public:
    template <class Work>
    explicit BesideWork(Work work)
        : thread_([job = AtomicFile::CallerHooks().bind([this, work = std::move(work)]() mutable {
              try {
                  result_.emplace(work());
              } catch (...) {
                  error_ = std::current_exception();
              }
          })]() mutable { job(); }) {}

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
    std::jthread thread_;  // last: started after, and joined before, what it writes
};

}  // namespace auren
