/*
 * Builds a small fixed-size window with a busy bar beside a text, shows it at once and returns it
 * as a shared pointer; releasing the last copy takes it off the screen.
 */
#include "AurenApp/Delegate/MeetingSavingWindow.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPoint>
#include <QProgressBar>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace auren {

std::shared_ptr<QWidget> MeetingSavingWindow::show(const std::string& text) {
    const std::shared_ptr<QWidget> window(new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
                                          [](QWidget* made) {
                                              // The layout, bar and label are children of the
                                              // window and go with it, so callers must not delete
                                              // them.
                                              made->close();
                                              delete made;
                                          });
    window->setObjectName(QStringLiteral("meetingSavingWindow"));
    window->setWindowTitle(QStringLiteral("Murmel"));
    window->setFixedSize(width, height);
    auto* const layout = new QHBoxLayout(window.get());
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* const busy = new QProgressBar(window.get());
    busy->setObjectName(QStringLiteral("meetingSavingProgress"));
    // An empty range makes the bar run without an end, as no progress is known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(48);
    layout->addWidget(busy);
    auto* const label = new QLabel(QString::fromStdString(text), window.get());
    label->setObjectName(QStringLiteral("meetingSavingText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    if (const QScreen* const screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Moves the corner back by half the size from the centre of the usable area; without a
        // screen the position is left to the system.
        window->move(area.center() - QPoint(width / 2, height / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace auren
