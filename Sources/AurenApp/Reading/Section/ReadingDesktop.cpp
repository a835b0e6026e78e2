/*
 * Looks up desktop programs on the PATH of the request's environment, starts them without waiting
 * for them, and prepares clipboard data for a copied file. Showing a file goes to
 * MeetingFolderReveal, with `openFolder` as its fallback, and `openFolder` in turn goes to
 * MeetingFolderOpener. E-mail goes through `start`, which spawns the program and leaves a
 * background task to collect its exit. The object holds nothing but its request, so copies of it
 * are interchangeable.
 */
#include "AurenApp/Reading/Section/ReadingDesktop.hpp"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/MainWindow/Meetings/MeetingFolderOpener.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingFolderReveal.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenStorage/Process/ChildRun.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren {

namespace {

// Reaps a started program once it exits, checking every 200 ms for at
// most ten minutes.
Task<void> readingDesktopReap(std::shared_ptr<TaskTimer> timer, std::int32_t pid) {
    // `timer` and `pid` are parameters taken by value, so the coroutine keeps its own copies
    // across each sleep and does not depend on the caller still being there.
    for (int round = 0; round < 3000; ++round) {
        if (ProcessSpawner::reapIfExited(pid)) co_return;
        Task<bool> sleeping = sleepFor(timer, std::chrono::milliseconds(200));
        // A sleep that reports false ends the watch early.
        if (!co_await std::move(sleeping)) co_return;
    }
}

}  // namespace

ReadingDesktop::ReadingDesktop(Request request) : request_(std::move(request)) {}

std::string ReadingDesktop::fileURI(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

std::unique_ptr<QMimeData> ReadingDesktop::copiedFile(const std::string& path) {
    auto data = std::make_unique<QMimeData>();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArray("copy\n") + url.toEncoded());
    // The plain text is the path itself, not the URI, for pasting into a terminal or an editor.
    data->setText(QString::fromStdString(path));
    return data;
}

std::string ReadingDesktop::failureText(const std::string& folder) {
    return "No file manager opened \u201C" + folder + "\u201D: install one, or open the folder yourself.";
}

// True means only that the program was started; its exit status is not looked at. False means it
// was not found or that the spawn threw, which is logged.
bool ReadingDesktop::start(const std::string& program, std::vector<std::string> arguments) const {
    const auto path = request_.environment.find("PATH");
    const std::optional<std::filesystem::path> found =
        ChildRun::findProgram(program, path == request_.environment.end() ? std::string() : path->second);
    if (!found) return false;
    try {
        const std::int32_t pid = ProcessSpawner::spawnProgram({.executable = *found, .arguments = std::move(arguments)});
        // Reaping needs both an executor and a timer; without either the start still counts as
        // done.
        if (request_.main && request_.timer) (void)launch(request_.main, readingDesktopReap(request_.timer, pid));
        return true;
    } catch (const std::exception& error) {
        Log("reading").error("Could not start %{public}s: %{public}s", {program, error.what()});
        return false;
    }
}

void ReadingDesktop::showItem(const std::string& path, std::function<void()> failed) const {
    // As the Meetings list shows its folders: ShowItems on the session bus,
    // else the file's folder opened.
    const ReadingDesktop copy = *this;
    MeetingFolderReveal({.busAddress = std::nullopt,
                         .openFolder =
                             [copy](const std::filesystem::path& folder, std::function<void()> notOpened) {
                                 copy.openFolder(folder.string(), std::move(notOpened));
                             },
                         .onFailed = [failed = std::move(failed)](const std::vector<std::filesystem::path>&) {
                             // An empty `failed` is allowed here, and the paths that could not be
                             // shown are not passed on.
                             if (failed) failed();
                         }})
        .show({path});
}

void ReadingDesktop::openFolder(const std::string& path, std::function<void()> failed) const {
    MeetingFolderOpener({.main = request_.main, .timer = request_.timer, .environment = request_.environment})
        .open(path, std::move(failed));
}

// Looks the program up anew at each call, so the answer follows what is installed at that moment.
bool ReadingDesktop::canEmail() const {
    const auto path = request_.environment.find("PATH");
    return ChildRun::findProgram("xdg-email", path == request_.environment.end() ? std::string() : path->second)
        .has_value();
}

// The path is an argument of its own, so spaces in it need no quoting. True says that xdg-email
// started, not that a message was written or sent.
bool ReadingDesktop::email(const std::string& path) const { return start("xdg-email", {"--attach", path}); }

}  // namespace auren
