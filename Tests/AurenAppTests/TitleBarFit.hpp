#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>

namespace auren::apptests {

// Whether the window's title fits a title bar of the window's width whole:
// in the application's font made bold, beside a window menu and three
// buttons of 28 pixels each (a long title is cut short there).
inline bool titleFitsTitleBar(const QWidget& window) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + 4 * 28 <= window.width();
}

}  // namespace auren::apptests
