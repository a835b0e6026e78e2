/*
 * Hands a file on disk to the desktop: as a URI, as clipboard data, shown in the file manager, or
 * attached to a new e-mail. Showing a file goes over the session D-Bus and falls back to opening
 * its folder when the bus is unreachable or the call fails. E-mailing starts a child program found
 * through the PATH of the request's environment, and a background task then collects its exit. The
 * request supplies the executor, timer and environment for all of this.
 */
#include "AurenApp/MainWindow/ReadingSection/ReadingDesktop.hpp"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "AurenApp/MainWindow/Meetings/MeetingFolderOpener.hpp"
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
    for (int round = 0; round < 3000; ++round) {
        if (ProcessSpawner::reapIfExited(pid)) co_return;
        Task<bool> sleeping = sleepFor(timer, std::chrono::milliseconds(200));
        // A sleep that answers false ends the watch at once, instead of going round again without
        // a pause.
        if (!co_await std::move(sleeping)) co_return;
    }
}

}  // namespace

ReadingDesktop::ReadingDesktop(Request request) : request_(std::move(request)) {}

std::string ReadingDesktop::fileURI(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

// Offers one file in three forms, so the receiving program can pick: a URL list, the file-manager
// form and the bare path as text. The caller owns the result.
std::unique_ptr<QMimeData> ReadingDesktop::copiedFile(const std::string& path) {
    auto data = std::make_unique<QMimeData>();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls({url});
    // This format is the verb, a newline, then the encoded URI. "copy" makes a paste duplicate the
    // file, where "cut" would move it.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArray("copy\n") + url.toEncoded());
    data->setText(QString::fromStdString(path));
    return data;
}

std::string ReadingDesktop::failureText(const std::string& folder) {
    return "No file manager opened \u201C" + folder + "\u201D: install one, or open the folder yourself.";
}

// True means only that the program was started; its exit status is not looked at. A program not
// found and a failed spawn both give false, but only the latter is logged.
bool ReadingDesktop::start(const std::string& program, std::vector<std::string> arguments) const {
    const auto path = request_.environment.find("PATH");
    const std::optional<std::filesystem::path> found =
        ChildRun::findProgram(program, path == request_.environment.end() ? std::string() : path->second);
    if (!found) return false;
    try {
        const std::int32_t pid = ProcessSpawner::spawnProgram({.executable = *found, .arguments = std::move(arguments)});
        // An exited child stays in the process table until its parent collects it, so the task is
        // launched and left to run by itself.
        if (request_.main && request_.timer) (void)launch(request_.main, readingDesktopReap(request_.timer, pid));
        return true;
    } catch (const std::exception& error) {
        Log("reading").error("Could not start %{public}s: %{public}s", {program, error.what()});
        return false;
    }
}

void ReadingDesktop::showItem(const std::string& path, std::function<void()> failed) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QString::fromStdString(fileURI(path))} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!bus.isConnected()) {
        openFolder(folder, std::move(failed));
        return;
    }
    // The reply is awaited for 5000 ms at most; a timeout counts as an error and so also leads to
    // the folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // Without the service, the folder opens instead.
    ReadingDesktop copy = *this;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [copy, folder, failed = std::move(failed)](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) copy.openFolder(folder, failed);
                         // The watcher has no parent, so it must delete itself once it has
                         // answered.
                         finished->deleteLater();
                     });
}

void ReadingDesktop::openFolder(const std::string& path, std::function<void()> failed) const {
    MeetingFolderOpener({.main = request_.main, .timer = request_.timer, .environment = request_.environment})
        .open(path, std::move(failed));
}

// Makes the same lookup as `start`, so the answer follows the environment's PATH and not a fixed
// location.
bool ReadingDesktop::canEmail() const {
    const auto path = request_.environment.find("PATH");
    return ChildRun::findProgram("xdg-email", path == request_.environment.end() ? std::string() : path->second)
        .has_value();
}

bool ReadingDesktop::email(const std::string& path) const { return start("xdg-email", {"--attach", path}); }

}  // namespace auren
