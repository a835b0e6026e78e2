#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AurenCore/Base/Environment.hpp"

namespace auren {

class Executor;
class TaskTimer;

// Opens a folder in the desktop's file manager the freedesktop way:
// xdg-open with the folder's file:// address, found on PATH by absolute
// folders and started by the spawner with an argument vector (never a
// shell). The program is reaped every 200 ms on the timer until it ends; it
// counts as having failed when it is missing, cannot start, or ends with a
// status other than 0 (xdg-open's answer when no application opens
// folders). Main thread only.
class MeetingFolderOpener {
public:
    struct Request {
        std::shared_ptr<Executor> main;
        std::shared_ptr<TaskTimer> timer;
        // Whose PATH xdg-open is found on.
        Environment environment;
    };

    explicit MeetingFolderOpener(Request request);

    // Opens `folder`; `failed` is called once, on the main executor, when
    // no file manager opened it (at once when xdg-open is missing or cannot
    // start).
    void open(const std::filesystem::path& folder, std::function<void()> failed) const;

private:
    Request request_;
};

}  // namespace auren
