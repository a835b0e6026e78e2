#pragma once

#include <QLabel>

namespace auren {

// A one-line label of a Reading row: cut at the end with "…" when its
// text does not fit, and free to shrink below its text's width. `text()`
// stays the whole text. Main thread only.
class ReadingRowLabel final : public QLabel {
public:
    explicit ReadingRowLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace auren
