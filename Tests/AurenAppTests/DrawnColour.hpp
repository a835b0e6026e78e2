#pragma once

#include <algorithm>

#include <QColor>
#include <QImage>
#include <QWidget>

namespace auren::apptests {

// The mean colour the widget is drawn in now: how a button's look (the
// accent, or greyed) shows without comparing whole pictures.
inline QColor drawnColour(QWidget& widget) {
    const QImage drawn = widget.grab().toImage();
    long long red = 0;
    long long green = 0;
    long long blue = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
        }
    }
    const long long count = std::max(1, drawn.width() * drawn.height());
    return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

}  // namespace auren::apptests
