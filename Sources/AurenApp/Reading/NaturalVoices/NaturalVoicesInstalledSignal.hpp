#pragma once

#include <QObject>

namespace auren {

// The signal that the set of installed natural-voice packs changed
// (ReadingVoices::installedChanged), told by the app's natural-voice state
// when a scan differs from what it last announced and after a download that
// installed a pack; the Reading pane connects to it to refresh its voices.
class NaturalVoicesInstalledSignal final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void post() { Q_EMIT MurmelNaturalVoicesInstalled(); }

Q_SIGNALS:
    void MurmelNaturalVoicesInstalled();
};

}  // namespace auren
