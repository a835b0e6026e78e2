#pragma once

#include <QWidget>

namespace auren {

// The frame of the review's playback bar: its rectangle inset by half a
// pixel, rounded by 6 pixels, filled with the base colour and stroked with
// the frame's mid colour one pixel wide. An accessible group named "Playback"
// around `row`, inset 8 pixels left, 10 right and 6 above and below.
class PlaybackBarView : public QWidget {
public:
    static constexpr double cornerRadius = 6;

    explicit PlaybackBarView(QWidget* row, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace auren
