#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

namespace auren::testsupport {

// Waits until `condition` holds, looking again each time a file of `folder`
// (not of its subfolders) is created, written, moved in or removed: for the
// files a child process keeps up to date there, such as a recording's
// status.json and events.jsonl. False when it still does not hold after
// `guard` (a guard against hanging, not a measure of speed). The folder must
// exist: a watch that cannot be set throws std::system_error, as a test that
// waited on nothing would only time out.
inline bool waitForFolderChange(const std::filesystem::path& folder, std::chrono::steady_clock::duration guard,
                                const std::function<bool()>& condition) {
    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{watcher};
    // Set before the first look, so that no change after it goes unseen.
    constexpr std::uint32_t changes = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE;
    if (::inotify_add_watch(watcher, folder.c_str(), changes) < 0) {
        throw std::system_error(errno, std::generic_category(), "inotify_add_watch " + folder.string());
    }
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{watcher, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000)));
        if (polled < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        // The events themselves do not matter: each batch is one more look.
        alignas(inotify_event) char events[4096];
        while (::read(watcher, events, sizeof events) > 0) {
        }
    }
    return true;
}

}  // namespace auren::testsupport
