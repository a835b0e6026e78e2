/*
 * Spawns the tool with its output sent to files or discarded, and keeps a watcher for each child
 * in a map keyed by pid. The watcher's completion removes the entry and then hands the exit status
 * to the caller's handler. The map is changed without a lock, which is why starts and completions
 * have to share the main executor.
 */
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren {

MaintenanceLauncher::MaintenanceLauncher(Private, std::filesystem::path executable, std::shared_ptr<Executor> main,
                                         std::shared_ptr<TaskTimer> timer)
    : executable_(std::move(executable)),
      main_(std::move(main)),
      timer_(std::move(timer)) {}

std::shared_ptr<MaintenanceLauncher> MaintenanceLauncher::make(std::filesystem::path executable,
                                                               std::shared_ptr<Executor> main,
                                                               std::shared_ptr<TaskTimer> timer) {
    return std::make_shared<MaintenanceLauncher>(Private{}, std::move(executable), std::move(main), std::move(timer));
}

std::int32_t MaintenanceLauncher::run(const std::vector<std::string>& arguments,
                                      const std::optional<std::filesystem::path>& standardOutput,
                                      const std::optional<std::filesystem::path>& standardError, ExitHandler onExit) {
    using ProcessSpawner::Output;
    const Output output = standardOutput ? Output::file(*standardOutput, false) : Output::null();
    // With the same path for both, one shared descriptor keeps a single write position. Opening
    // the file twice would give each stream its own position, and they would overwrite each other.
    const Output error = !standardError                      ? Output::null()
                         : standardError == standardOutput   ? Output::sameAsOutput()
                                                             : Output::file(*standardError, false);
    // A throw here leaves before the map is touched, so no entry exists for a child that never
    // started.
    const std::int32_t pid = ProcessSpawner::spawn(
        {.executable = executable_, .arguments = arguments, .standardOutput = output, .standardError = error});
    Log("meeting").notice("Maintenance command %{public}s %{public}s started as pid %{public}d",
                          {arguments.size() > 0 ? arguments[0] : "", arguments.size() > 1 ? arguments[1] : "",
                           std::to_string(pid)});
    // The map owns the watcher and the watcher owns its completion, so a strong pointer in the
    // completion would close a cycle and keep the launcher alive while the child runs.
    const std::weak_ptr<MaintenanceLauncher> weak = weak_from_this();
    children_[pid] = ChildWatcher::make({
        .pid = pid,
        .retryInterval = ChildWatcher::defaultRetryInterval,
        .completion =
            [weak, pid, onExit = std::move(onExit)](std::int32_t status) {
                // A launcher that is gone only skips the removal; the handler is called either
                // way.
                if (const auto self = weak.lock()) self->children_.erase(pid);
                if (onExit) onExit(status);
            },
        .main = main_,
        .timer = timer_,
    });
    return pid;
}

std::int32_t MaintenanceLauncher::run(const std::vector<std::string>& arguments, ExitHandler onExit) {
    return run(arguments, std::nullopt, std::nullopt, std::move(onExit));
}

std::vector<std::int32_t> MaintenanceLauncher::runningPIDs() const {
    std::vector<std::int32_t> pids;
    for (const auto& [pid, watcher] : children_) pids.push_back(pid);
    return pids;
}

}  // namespace auren
