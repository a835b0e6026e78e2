#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QKeyEvent;
class QMimeData;

namespace auren {

// The root view of the Reading section: files, web links and text can be
// dropped anywhere on it, a tinted dashed frame shows while a drag the
// pane can take is over it, and Ctrl+Shift+S shares the selected reading
// before any menu item of that key sees it. Main thread only.
class ReadingDropView final : public QWidget {
public:
    // What a drop offers, in the order the pane takes it: local files (their
    // paths), other addresses, and the text only when there is no address.
    struct Items {
        std::vector<std::string> files;
        std::vector<std::string> links;
        std::optional<std::string> text;

        bool operator==(const Items&) const = default;
    };

    // The inset, corner radius and dashes of the highlight, in pixels.
    static constexpr int highlightInset = 6;
    static constexpr double highlightRadius = 10;
    static constexpr double highlightLineWidth = 2;
    static constexpr double dashOn = 6;
    static constexpr double dashOff = 4;
    static constexpr double highlightFillAlpha = 0.08;

    explicit ReadingDropView(QWidget* parent = nullptr);
    ~ReadingDropView() override;
    ReadingDropView(const ReadingDropView&) = delete;
    ReadingDropView& operator=(const ReadingDropView&) = delete;

    // Whether the pane can take what a drag holds; absent refuses.
    std::function<bool(const QMimeData&)> accepts;
    // Takes what was dropped; answers whether it was taken.
    std::function<bool(const QMimeData&)> onDrop;
    // Shares the selected reading; answers whether the key was handled.
    std::function<bool()> onShareKey;

    // An accepted drag is over the view.
    bool highlighted() const noexcept { return highlighted_; }

    // The items of a drop.
    static Items items(const QMimeData& data);
    // Ctrl+Shift+S and no other modifier (Caps Lock does not count).
    static bool isShareKey(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHighlighted(bool highlighted);

    bool highlighted_ = false;
    // The share key was handled before its key press arrived: the press is
    // taken without sharing again.
    bool shareKeyTaken_ = false;
};

}  // namespace auren
