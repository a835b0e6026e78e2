#pragma once

#include <QObject>

#include "AurenAppModel/Reading/ReadingPreferences.hpp"

namespace auren {

// The notification that the reading voice, speed or folder changed, sent
// after the new value was written; views that show them connect to it.
class ReadingPreferencesSignal final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The one of the process, told of every change ReadingPreferences tells.
    static ReadingPreferencesSignal& shared() {
        static ReadingPreferencesSignal* const signal = [] {
            auto* made = new ReadingPreferencesSignal();
            ReadingPreferences::changed().listen([made] { made->post(); });
            return made;
        }();
        return *signal;
    }

    void post() { Q_EMIT MurmelReadingPreferencesChanged(); }

Q_SIGNALS:
    void MurmelReadingPreferencesChanged();
};

}  // namespace auren
