#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <chrono>

namespace auren::apptests {

// Activates a shown window and waits until it is the active one, asking
// again while it is not: the X server drops a focus request stamped earlier
// than its last focus change (a window of the test before going away), and
// a display that a busy machine answers late may take seconds for one that
// arrives. `limit` only guards against a display that never answers; it is
// no measure of how busy the machine is.
inline bool activateWindow(QWidget& window, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    QElapsedTimer waited;
    waited.start();
    window.activateWindow();
    while (!QTest::qWaitForWindowActive(&window, 250)) {
        if (waited.hasExpired(limit.count())) return false;
        window.activateWindow();
    }
    return true;
}

}  // namespace auren::apptests
