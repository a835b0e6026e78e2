#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

class X11KeyReader;

// The frontmost application on the X display: the active window's
// (_NET_ACTIVE_WINDOW) process (_NET_WM_PID) and name (WM_CLASS). Once
// started it watches the root window on a thread of its own and tells
// `onChange`, on the executor, each time another process becomes active:
// never for another window of the same process, never for the app's own
// windows, never for a window that names no process.
class ActiveApplication {
public:
    struct Application {
        pid_t pid = 0;
        // WM_CLASS's class part, else its instance part; empty when neither.
        std::string name;
        bool operator==(const Application&) const = default;
    };

    struct Request {
        std::function<void(const Application&)> onChange;
        std::shared_ptr<Executor> executor;
        std::reference_wrapper<const SystemEnv> env;
        // The X display's name; absent: the DISPLAY variable's; empty: none.
        std::optional<std::string> display;
        // The app's own process: its windows (the overlay) are not reported.
        pid_t ownPid = 0;
    };

    // The frontmost application now; none without a display or an active
    // window that names its process.
    static std::optional<Application> current(const std::optional<std::string>& display);

    explicit ActiveApplication(Request request);
    ~ActiveApplication();
    ActiveApplication(const ActiveApplication&) = delete;
    ActiveApplication& operator=(const ActiveApplication&) = delete;

    // Starts the watch (the application active now is the one changes are
    // counted from); false without a display or a thread. Does nothing while
    // started.
    bool start();
    // Joins the watch; nothing is delivered afterwards. Callable more than once.
    void stop() noexcept;

private:
    Request request_;
    std::shared_ptr<std::atomic<bool>> delivering_;
    std::unique_ptr<X11KeyReader> reader_;
};

}  // namespace auren
