#include "AurenApp/Review/Window/ScreenReaderStatus.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace auren {

static const QString screenReaderService = QStringLiteral("org.a11y.Bus");
static const QString screenReaderPath = QStringLiteral("/org/a11y/bus");
static const QString screenReaderInterface = QStringLiteral("org.a11y.Status");
static const QString screenReaderProperty = QStringLiteral("ScreenReaderEnabled");
static const QString screenReaderProperties = QStringLiteral("org.freedesktop.DBus.Properties");

ScreenReaderStatus::ScreenReaderStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(screenReaderService, screenReaderPath, screenReaderProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage ask = QDBusMessage::createMethodCall(screenReaderService, screenReaderPath, screenReaderProperties,
                                                      QStringLiteral("Get"));
    ask << screenReaderInterface << screenReaderProperty;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) enabled_ = reply.value().variant().toBool();
        call->deleteLater();
    });
}

void ScreenReaderStatus::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface != screenReaderInterface) return;
    if (const auto found = changed.find(screenReaderProperty); found != changed.end()) enabled_ = found->toBool();
}

ScreenReaderStatus& ScreenReaderStatus::shared() {
    static ScreenReaderStatus* status = new ScreenReaderStatus;
    return *status;
}

}  // namespace auren
