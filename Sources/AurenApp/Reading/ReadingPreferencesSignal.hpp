#pragma once

#include <QObject>

namespace auren {

// The notification that the reading voice, speed or folder changed, sent
// after the new value was written; views that show them connect to it.
class ReadingPreferencesSignal final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void post() { Q_EMIT MurmelReadingPreferencesChanged(); }

Q_SIGNALS:
    void MurmelReadingPreferencesChanged();
};

}  // namespace auren
