#pragma once

#include <QColor>
#include <QWidget>

namespace auren {

// A floating panel of the dictation overlay: a frameless tool window that the
// window manager does not manage (no frame of its own, never focused by it),
// raised above the others each time it is shown, that never takes the
// keyboard focus or activates the app when shown or clicked, so that the
// application being dictated into stays the active one. `clickThrough` lets every click pass to the window below (the
// main panel); otherwise the panel takes clicks without taking the focus (the
// close panel). Its background is transparent; the main panel paints a
// translucent rounded rectangle (a compositor shows it translucent; without
// one it is drawn opaque and works the same).
class OverlayPanel : public QWidget {
public:
    static constexpr double cornerRadius = 14;

    struct Look {
        bool clickThrough = false;
        // The rounded background; none when its alpha is 0.
        QColor background = Qt::transparent;
    };

    explicit OverlayPanel(Look look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Look look_;
};

}  // namespace auren
