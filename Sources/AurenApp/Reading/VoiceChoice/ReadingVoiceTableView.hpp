#pragma once

#include <functional>

#include <QListWidget>

namespace auren {

// The voice browser's list of matching voices: Return and keypad Enter call
// `onReturn`, Escape calls `onCancel` (consumed even without a callback);
// every other key moves through the list as usual.
class ReadingVoiceTableView final : public QListWidget {
public:
    using QListWidget::QListWidget;

    std::function<void()> onReturn{};
    std::function<void()> onCancel{};

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace auren
