#pragma once

#include <QFrame>

namespace auren {

// A view drawn as a card: corners rounded by 10 pixels, a border 1 pixel
// wide in the palette's separator colour (Mid) and the control background
// (Base) inside. It holds whatever layout its owner gives it.
class CardView : public QFrame {
public:
    static constexpr double cornerRadius = 10;
    static constexpr int borderWidth = 1;

    explicit CardView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace auren
