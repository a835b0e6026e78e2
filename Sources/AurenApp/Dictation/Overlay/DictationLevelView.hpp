#pragma once

#include <array>

#include <QWidget>

namespace auren {

// The overlay's five microphone level bars, oldest on the left: each new
// level pushes the oldest out, with no smoothing or decay. A level of 0 draws
// a 3-pixel stub, a level of 1 a bar of the view's full height.
class DictationLevelView : public QWidget {
public:
    static constexpr int barCount = 5;
    static constexpr int barWidth = 3;
    static constexpr int barPitch = 5;
    static constexpr int stubHeight = 3;

    explicit DictationLevelView(QWidget* parent = nullptr);

    // The levels, 0 to 1, oldest first; all 0 when made.
    const std::array<double, barCount>& levels() const noexcept { return levels_; }

    // Drops the oldest level and appends `level` (clamped to 0-1) as the
    // newest, and redraws.
    void add(double level);
    // All levels back to 0, and redraws.
    void reset();

    QSize sizeHint() const override { return {23, 12}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The height of bar `index` for a view `height` pixels high.
    static double barHeight(double level, int height) { return level * (height - stubHeight) + stubHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<double, barCount> levels_{};
};

}  // namespace auren
