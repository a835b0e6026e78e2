#include "AurenApp/MainWindow/Meetings/MeetingFolderReveal.hpp"

#include <algorithm>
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
        found.push_back(
            QUrl::fromLocalFile(QString::fromStdString(folder.lexically_normal().string())).toString(QUrl::FullyEncoded).toStdString());
    }
    return found;
}

std::vector<std::filesystem::path> MeetingFolderReveal::parents(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> found;
    for (const auto& folder : folders) {
        std::filesystem::path normal = folder.lexically_normal();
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
    call << uris << QString();
    QDBusConnection bus = request_.busAddress
                              ? QDBusConnection::connectToBus(QString::fromStdString(*request_.busAddress),
                                                              QStringLiteral("murmel-file-manager ") +
                                                                  QString::fromStdString(*request_.busAddress))
                              : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openParents(folders);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    const MeetingFolderReveal copy = *this;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [copy, folders](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) copy.openParents(folders);
                         finished->deleteLater();
                     });
}

void MeetingFolderReveal::openParents(const std::vector<std::filesystem::path>& folders) const {
    if (!request_.openFolder) return;
    for (const auto& parent : parents(folders)) {
        request_.openFolder(QUrl::fromLocalFile(QString::fromStdString(parent.string())));
    }
}

}  // namespace auren
