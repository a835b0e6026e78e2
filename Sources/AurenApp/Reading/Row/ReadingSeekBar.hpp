#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QEvent>
#include <QWidget>

class QLabel;

namespace auren {

class SeekSlider;

// The position control of a playing reading: elapsed time, slider, total
// time. The host shows the player's position and length; the bar reports
// a new position through `onSeek` when the user lets go of the slider or
// steps it (arrow keys, assistive tools), never while the mouse button is
// still down. While the length can still grow the total ends with "…".
// Main thread only.
class ReadingSeekBar final : public QWidget {
public:
    // The step of the arrow keys, in seconds.
    static constexpr double step = 15;

    explicit ReadingSeekBar(QWidget* parent = nullptr);
    ~ReadingSeekBar() override;
    ReadingSeekBar(const ReadingSeekBar&) = delete;
    ReadingSeekBar& operator=(const ReadingSeekBar&) = delete;

    // Called with the position chosen, in seconds.
    std::function<void(double)> onSeek;

    // The slider's accessibility name: "Playback position — <title>".
    void setSubject(const std::string& title);
    // Shows a position and a length in seconds; while the knob is held the
    // position stays the user's and only the total changes.
    using QWidget::show;
    void show(double current, double duration, bool growing);
    // 15 seconds forward or back, reported at once; nothing while the
    // slider is disabled.
    void arrow(bool forward);
    // The slider moved to `position` by an event of that type (none for a
    // step): a left button down or a drag only updates the elapsed text,
    // anything else reports the position.
    void moved(double position, std::optional<QEvent::Type> during);

    QLabel* elapsed() const noexcept { return elapsed_; }
    QLabel* total() const noexcept { return total_; }
    SeekSlider* slider() const noexcept { return slider_; }
    bool dragging() const noexcept { return dragging_; }

private:
    void stepBy(double count);

    QLabel* elapsed_;
    QLabel* total_;
    SeekSlider* slider_;
    bool dragging_ = false;
};

}  // namespace auren
