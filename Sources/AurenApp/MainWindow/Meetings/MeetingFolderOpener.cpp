/*
 * Starts xdg-open for one folder, then watches the child from a coroutine launched on the main
 * executor. `open` calls `failed` itself when the program is not found or cannot be spawned; after
 * a successful start the callback moves into the coroutine, which calls it for a nonzero status.
 * The coroutine takes the timer, the pid and the callback by value, so it does not need the opener
 * to live on.
 */
#include "AurenApp/MainWindow/Meetings/MeetingFolderOpener.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include <QString>
#include <QUrl>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenStorage/Process/ChildRun.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren {

namespace {

constexpr std::chrono::milliseconds folderOpenerReapInterval{200};

// Reaps the opener once it ends; a status other than 0 is a failure. A
// cancelled sleep (the app quits) ends the watch without a word.
Task<void> folderOpenerWatch(std::shared_ptr<TaskTimer> timer, std::int32_t pid, std::function<void()> failed) {
    while (true) {
        // Polled before the first sleep, so a child that has already ended is reported without a
        // wait; no value means another round.
        if (const std::optional<std::int32_t> status = ProcessSpawner::reapIfExited(pid)) {
            if (*status != 0) {
                Log("meetings").error("xdg-open ended with status %{public}s", {std::to_string(*status)});
                failed();
            }
            // A reaped pid may be given to another process by the system, so it must not be polled
            // again.
            co_return;
        }
        Task<bool> sleeping = sleepFor(timer, folderOpenerReapInterval);
        if (!co_await std::move(sleeping)) co_return;
    }
}

}  // namespace

MeetingFolderOpener::MeetingFolderOpener(Request request) : request_(std::move(request)) {}

void MeetingFolderOpener::open(const std::filesystem::path& folder, std::function<void()> failed) const {
    const auto path = request_.environment.find("PATH");
    const std::optional<std::filesystem::path> program =
        ChildRun::findProgram("xdg-open", path == request_.environment.end() ? std::string() : path->second);
    if (!program) {
        failed();
        return;
    }
    // Full encoding keeps the path one valid address: a space in a folder name becomes %20.
    const std::string address =
        QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString(QUrl::FullyEncoded).toStdString();
    std::int32_t pid = 0;
    try {
        pid = ProcessSpawner::spawnProgram({.executable = *program, .arguments = {address}});
    } catch (const std::exception& error) {
        Log("meetings").error("Could not start xdg-open: %{public}s", {error.what()});
        failed();
        return;
    }
    (void)launch(request_.main, folderOpenerWatch(request_.timer, pid, std::move(failed)));
}

}  // namespace auren
