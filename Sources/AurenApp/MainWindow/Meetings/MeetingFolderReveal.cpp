/*
 * Asks the desktop's file manager over D-Bus to select the given folders and falls back to opening
 * their parents. `show` sends one asynchronous call; a missing bus leads to `openParents` at once,
 * an error reply leads there later. The fallback goes through the request's `openFolder`, and its
 * failure callbacks share one flag so that `onFailed` runs at most once per attempt.
 */
#include "AurenApp/MainWindow/Meetings/MeetingFolderReveal.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace auren {

MeetingFolderReveal::MeetingFolderReveal(Request request) : request_(std::move(request)) {}

std::vector<std::string> MeetingFolderReveal::addresses(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        // Normalising is purely textual, without a look at the disk: /m/./a/../b becomes /m/b.
        found.push_back(
            QUrl::fromLocalFile(QString::fromStdString(folder.lexically_normal().string())).toString(QUrl::FullyEncoded).toStdString());
    }
    return found;
}

std::vector<std::filesystem::path> MeetingFolderReveal::parents(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> found;
    for (const auto& folder : folders) {
        std::filesystem::path normal = folder.lexically_normal();
        // A path with a trailing slash has an empty file name, and its parent is the folder
        // itself: /m/one/ first becomes /m/one here, so that the next step yields /m and not
        // /m/one.
        if (!normal.has_filename()) normal = normal.parent_path();
        const std::filesystem::path parent = normal.parent_path();
        if (std::find(found.begin(), found.end(), parent) == found.end()) found.push_back(parent);
    }
    return found;
}

void MeetingFolderReveal::show(const std::vector<std::filesystem::path>& folders) const {
    if (folders.empty()) return;
    QStringList uris;
    for (const auto& address : addresses(folders)) uris.push_back(QString::fromStdString(address));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the addresses and a startup id; the id is left empty.
    call << uris << QString();
    QDBusConnection bus = request_.busAddress
                              ? QDBusConnection::connectToBus(QString::fromStdString(*request_.busAddress),
                                                              QStringLiteral("murmel-file-manager ") +
                                                                  QString::fromStdString(*request_.busAddress))
                              : QDBusConnection::sessionBus();
    // This finds a missing bus only. A bus without a file manager service shows up as an error
    // reply below.
    if (!bus.isConnected()) {
        openParents(folders);
        return;
    }
    // The call does not block the main thread; after 5000 ms without a reply it finishes with an
    // error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The reply can arrive after this object is gone, so the handler keeps its own copy of the
    // request and the folders.
    const MeetingFolderReveal copy = *this;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [copy, folders](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) copy.openParents(folders);
                         finished->deleteLater();
                     });
}

std::string MeetingFolderReveal::failureText(const std::vector<std::filesystem::path>& folders) {
    std::string named;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        // The last name is joined with "and", the others with commas: three folders read A, B and
        // C, two read A and B.
        if (index > 0) named += index + 1 == folders.size() ? " and " : ", ";
        named += "\u201C" + folders[index].lexically_normal().string() + "\u201D";
    }
    return "No file manager opened " + named + ": install one, or use Copy Path and open the " +
           (folders.size() == 1 ? "folder" : "folders") + " yourself.";
}

void MeetingFolderReveal::openParents(const std::vector<std::filesystem::path>& folders) const {
    if (!request_.openFolder) return;
    // One message for all the folders, however many parents fail.
    auto told = std::make_shared<bool>(false);
    for (const auto& parent : parents(folders)) {
        request_.openFolder(parent, [onFailed = request_.onFailed, folders, told] {
            // Whichever parent fails first reports the whole list of folders; later failures find
            // the flag set.
            if (*told || !onFailed) return;
            *told = true;
            onFailed(folders);
        });
    }
}

}  // namespace auren
