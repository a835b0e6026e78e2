#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Live/Launch/ChildWatcher.hpp"

namespace auren {

// Runs commands of the tool other than the recorder as watched children:
// model and voice set-ups, relabelling, every command of the command runner.
// Each child runs in a new session with standard input on /dev/null and its
// output in files or discarded, and is reported once through its `onExit`.
// Any number may run at once; there is no stop of its own. Used on the main
// executor only.
class MaintenanceLauncher : public std::enable_shared_from_this<MaintenanceLauncher> {
public:
    using ExitHandler = std::function<void(std::int32_t status)>;

    // `timer` is the clock of the child watchers' retries (a worker pool's).
    static std::shared_ptr<MaintenanceLauncher> make(std::filesystem::path executable, std::shared_ptr<Executor> main,
                                                     std::shared_ptr<TaskTimer> timer);

    // Starts the tool with `arguments`; standard output goes to its file
    // (created or emptied, mode 0600) or is discarded; standard error too,
    // and shares standard output's descriptor when the two files are the
    // same. `onExit` gets the exit status on the main executor, after the
    // child has left `runningPIDs`. Returns the pid; throws the spawn's
    // AurenError, and then nothing is watched.
    std::int32_t run(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& standardOutput,
                     const std::optional<std::filesystem::path>& standardError, ExitHandler onExit);
    std::int32_t run(const std::vector<std::string>& arguments, ExitHandler onExit);

    // The pids of the children still watched, in no particular order.
    std::vector<std::int32_t> runningPIDs() const;

    const std::filesystem::path& executable() const noexcept { return executable_; }
    const std::shared_ptr<Executor>& main() const noexcept { return main_; }

private:
    struct Private {};

public:
    MaintenanceLauncher(Private, std::filesystem::path executable, std::shared_ptr<Executor> main,
                        std::shared_ptr<TaskTimer> timer);

private:
    const std::filesystem::path executable_;
    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    std::map<std::int32_t, std::shared_ptr<ChildWatcher>> children_;
};

}  // namespace auren
