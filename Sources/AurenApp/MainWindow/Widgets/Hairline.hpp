#pragma once

#include <QWidget>

namespace auren {

// A horizontal separator exactly 1 pixel high, filled with the palette's
// separator colour (Mid, so it follows a change of palette), that neither
// stretches nor shrinks vertically and takes the width its layout gives it.
class Hairline : public QWidget {
public:
    static constexpr int thickness = 1;

    explicit Hairline(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A new separator (owned by `parent`, or by the layout it goes into).
Hairline* hairline(QWidget* parent = nullptr);

}  // namespace auren
