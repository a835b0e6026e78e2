#pragma once

#include <QObject>

namespace auren {

// Whether a screen reader runs, as AT-SPI's org.a11y.Status tells on the
// session bus (its ScreenReaderEnabled property). Asked without waiting when
// made and kept current from the property's change signal; false until the
// first answer and without a bus. Main thread.
class ScreenReaderStatus final : public QObject {
    Q_OBJECT

public:
    ScreenReaderStatus();

    bool enabled() const noexcept { return enabled_; }
    // The application's one status, made on first use.
    static ScreenReaderStatus& shared();

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool enabled_ = false;
};

}  // namespace auren
