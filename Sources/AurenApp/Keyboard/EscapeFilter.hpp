#pragma once

#include <functional>

#include <QObject>

namespace auren {

// The application's event filter that lets a bare Escape close the key
// window (AppKeyboard::closeOnEscape decides and acts); the key press is
// swallowed when it did, passed on unchanged otherwise. A key sent to a
// pop-up is always passed on: Escape there closes the pop-up alone.
class EscapeFilter final : public QObject {
public:
    explicit EscapeFilter(std::function<bool()> isDictating);
    ~EscapeFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> isDictating_;
};

}  // namespace auren
