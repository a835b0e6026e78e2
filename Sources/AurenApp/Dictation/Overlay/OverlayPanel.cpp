#include "AurenApp/Dictation/Overlay/OverlayPanel.hpp"

#include <QPainter>
#include <QPainterPath>

namespace auren {

OverlayPanel::OverlayPanel(Look look) : QWidget(nullptr), look_(look) {
    // Not managed by the window manager: a reparenting one (openbox) puts a
    // frame of its own around the panel that would catch the clicks meant
    // for the window below, and could hand the panel the focus.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint;
    if (look_.clickThrough) flags |= Qt::WindowTransparentForInput;
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

void OverlayPanel::paintEvent(QPaintEvent* /*event*/) {
    if (look_.background.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, look_.background);
}

}  // namespace auren
