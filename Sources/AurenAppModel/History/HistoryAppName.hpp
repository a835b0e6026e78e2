#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenDesktop/Windows/ClientWindowList.hpp"

namespace auren {

// The application name written into a dictation's history entry.
struct HistoryAppName {
    // Where the name of a process is looked up.
    struct Sources {
        // The display's client windows.
        std::function<std::vector<ClientWindow>()> windows;
        // The desktop entry's name for a WM_CLASS (class, instance).
        std::function<std::optional<std::string>(const std::string&, const std::string&)> desktopName;
        // The process's own name (/proc/<pid>/comm).
        std::function<std::optional<std::string>(std::int32_t pid)> processName;

        // The X display of DISPLAY, the desktop entries of `environment`'s
        // XDG folders (indexed once, read again when a folder changes) and
        // /proc.
        static Sources live(const Environment& environment);
    };

    // `typed` when it is not empty; else, for `pid`, the desktop entry's name
    // of a window of that process, else the process's own name; else none
    // (shown as "Unknown app").
    static std::optional<std::string> historyAppName(const std::optional<std::string>& typed,
                                                     std::optional<std::int32_t> pid, const Sources& sources);

    // The first line of /proc/<pid>/comm; none for a pid below 1 or a process
    // that is gone.
    static std::optional<std::string> processName(std::int32_t pid);
};

}  // namespace auren
