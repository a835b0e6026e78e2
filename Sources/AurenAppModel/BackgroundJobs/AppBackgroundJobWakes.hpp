#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// The waits after which the app's background jobs look again by themselves,
// none of which another event ends: the hourly full pass, the look while
// another process holds the machine-wide job lock (nothing tells when it
// lets go: its holder may be a pass this app started before a quit), and the
// end of the coordinator's earliest delay (a meeting another process held,
// or one in use when its job was to start). Each asks for a pass on the main
// executor once it is over. Without a timer nothing is armed. Main executor
// only; the timer's calls hold it weakly.
class AppBackgroundJobWakes : public std::enable_shared_from_this<AppBackgroundJobWakes> {
public:
    static std::shared_ptr<AppBackgroundJobWakes> make(std::shared_ptr<Executor> main, std::shared_ptr<TaskTimer> timer,
                                                       std::function<void()> pass);
    ~AppBackgroundJobWakes();
    AppBackgroundJobWakes(const AppBackgroundJobWakes&) = delete;
    AppBackgroundJobWakes& operator=(const AppBackgroundJobWakes&) = delete;

    // A pass `every` from now, and again every `every` after it.
    void passEvery(std::chrono::seconds every);
    // While `held`, one pass `after` from the first call that said so;
    // another once a call says so again after it came.
    void lockHeld(bool held, std::chrono::seconds after);
    // One pass at the wall-clock date `due` (`now` being the date now); a
    // later call with another date or none replaces it.
    void retryAt(std::optional<Date> due, Date now);

private:
    struct Private {};

public:
    AppBackgroundJobWakes(Private, std::shared_ptr<Executor> main, std::shared_ptr<TaskTimer> timer,
                          std::function<void()> pass)
        : main_(std::move(main)), timer_(std::move(timer)), pass_(std::move(pass)) {}

private:
    // Calls `fired` on the main executor `after` from now; its cancellation.
    std::function<void()> after(BootClock::duration after, std::function<void(AppBackgroundJobWakes&)> fired);

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    const std::function<void()> pass_;
    std::function<void()> cancelEvery_;
    std::function<void()> cancelLock_;
    std::function<void()> cancelRetry_;
    std::optional<Date> retryFor_;
};

}  // namespace auren
