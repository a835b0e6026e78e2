#pragma once

#include <functional>

#include <QObject>

namespace auren {

// Tells `onClosed` each time the watched window goes off screen other
// than by being minimised: its close was accepted, or it was hidden.
class ReadingWindowWatch final : public QObject {
public:
    ReadingWindowWatch(QObject* window, std::function<void()> onClosed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onClosed_;
};

}  // namespace auren
