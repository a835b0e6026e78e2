/*
 * Draws the latest microphone levels as rounded bars: add() and reset() change the stored levels
 * and request a repaint, and paintEvent() turns each level into a height.
 */
#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"

#include <algorithm>

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>

namespace auren {

namespace {

// The bars' colour: the platform's system blue.
const QColor levelBarColor(10, 132, 255);

}  // namespace

DictationLevelView::DictationLevelView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DictationLevelView::add(double level) {
    // Moves the oldest level to the back, where the next line overwrites it: a, b, c, d, e becomes
    // b, c, d, e, new.
    std::rotate(levels_.begin(), levels_.begin() + 1, levels_.end());
    levels_.back() = std::clamp(level, 0.0, 1.0);
    update();
}

void DictationLevelView::reset() {
    levels_.fill(0);
    update();
}

void DictationLevelView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(levelBarColor);
    for (int index = 0; index < barCount; ++index) {
        // In the 12-pixel view a level of 0.5 gives 0.5 * (12 - 3) + 3 = 7.5 pixels. The last bar
        // ends at 5 * 4 + 3 = 23, the view's width.
        const double barTall = barHeight(levels_[static_cast<std::size_t>(index)], height());
        // Bars stand on the view's bottom edge.
        const QRectF bar(barPitch * index, height() - barTall, barWidth, barTall);
        painter.drawRoundedRect(bar, 1.5, 1.5);
    }
}

}  // namespace auren
