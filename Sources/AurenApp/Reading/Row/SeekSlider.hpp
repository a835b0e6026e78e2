#pragma once

#include <functional>
#include <string>

#include <QSlider>

class QKeyEvent;
class QMouseEvent;

namespace auren {

// The slider of a reading's seek bar, in seconds (held to the millisecond):
// the arrow keys and the accessibility increase and decrease actions step
// it through `onStep` (+1 forward, −1 back) instead of moving it, a left
// click on the track takes the knob to the place clicked (held there as if
// the knob itself had been pressed), and its accessibility value is the
// position text the bar gives it. Main thread only.
class SeekSlider final : public QSlider {
public:
    // The slider's units in a second.
    static constexpr double unitsPerSecond = 1000;

    explicit SeekSlider(QWidget* parent = nullptr);
    ~SeekSlider() override;
    SeekSlider(const SeekSlider&) = delete;
    SeekSlider& operator=(const SeekSlider&) = delete;

    // Called with +1 or −1 for a step; set by the bar.
    std::function<void(double)> onStep;
    // The accessibility value ("1:05 of 12:30").
    std::string positionText;

    double seconds() const;
    void setSeconds(double seconds);
    double maximumSeconds() const;
    // The range 0 to `seconds` (at least a unit).
    void setMaximumSeconds(double seconds);
    // A position in the slider's units as seconds.
    static double secondsOf(int units) { return units / unitsPerSecond; }

    // What the accessibility increase and decrease actions do.
    void step(double count);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace auren
