/*
 * Chooses the application name for a history entry, going from the typed name to a desktop entry's
 * name for one of the process's windows and then to the process's own name. The lookups come in as
 * functions, and live() builds the set that asks the real system.
 */
#include "AurenAppModel/History/HistoryAppName.hpp"

#include <fstream>
#include <mutex>

#include "AurenAppModel/History/DesktopEntryNames.hpp"

namespace auren {

std::optional<std::string> HistoryAppName::processName(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(file, name) || name.empty()) return std::nullopt;
    return name;
}

HistoryAppName::Sources HistoryAppName::Sources::live(const Environment& environment) {
    struct SharedNames {
        explicit SharedNames(const Environment& environment) : names(environment) {}
        std::mutex mutex;
        DesktopEntryNames names;
    };
    // std::function needs copyable callables and a mutex can't be copied, so the lambda holds a
    // shared pointer; copies of the Sources then use one index and one lock.
    const auto names = std::make_shared<SharedNames>(environment);
    return Sources{
        .windows = [] { return ClientWindowList::read(std::nullopt); },
        .desktopName =
            [names](const std::string& className, const std::string& instanceName) {
                // A lookup may rebuild the index, so the whole call is locked.
                const std::lock_guard lock(names->mutex);
                return names->names.name(className, instanceName);
            },
        .processName = [](std::int32_t pid) { return HistoryAppName::processName(pid); },
    };
}

std::optional<std::string> HistoryAppName::historyAppName(const std::optional<std::string>& typed,
                                                          std::optional<std::int32_t> pid, const Sources& sources) {
    if (typed && !typed->empty()) return typed;
    if (!pid || *pid <= 0) return std::nullopt;
    if (sources.windows && sources.desktopName) {
        for (const ClientWindow& window : sources.windows()) {
            if (window.pid != static_cast<pid_t>(*pid)) continue;
            // A process can have several windows; one without a matching entry is passed over and
            // the next is tried.
            if (std::optional<std::string> name = sources.desktopName(window.className, window.instanceName)) {
                return name;
            }
        }
    }
    if (!sources.processName) return std::nullopt;
    return sources.processName(*pid);
}

}  // namespace auren
