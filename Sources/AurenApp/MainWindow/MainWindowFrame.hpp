#pragma once

#include <functional>

#include <QMainWindow>

namespace auren {

// The main window itself: it asks `shouldClose` before it closes (a refusal
// keeps it open) and reports the accepted close and each change of its
// active (key) state; its controller sets the closures.
class MainWindowFrame : public QMainWindow {
public:
    explicit MainWindowFrame(QWidget* parent = nullptr);
    ~MainWindowFrame() override;

    std::function<bool()> shouldClose;
    std::function<void()> onClose;
    std::function<void(bool active)> onActiveChange;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool active_ = false;
};

}  // namespace auren
