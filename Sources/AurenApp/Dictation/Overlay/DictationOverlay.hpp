#pragma once

#include <memory>
#include <optional>

#include <QFont>
#include <QString>

class QLabel;
class QToolButton;

namespace auren {

class DictationLevelView;
class OverlayPanel;

// The floating dictation preview near the bottom of the screen: a header row
// (an orange attention sign, five level bars, a title that wraps to three
// lines, a hint at its right end) above the latest recognised words, on a
// translucent rounded panel 520 pixels wide that never takes the focus and
// lets every click pass to the window below; and a small close panel in its
// top-right corner whose button hides the preview while dictation keeps
// going. Used on the GUI thread only.
//
// Callers that show content: clear `dismissed` when the content is new and
// not dictation-driven, raise `contentToken` by one, set `showingAttention`
// as needed, then `show(fill(...))`.
class DictationOverlay {
public:
    static constexpr int panelWidth = 520;
    static constexpr int closeSize = 22;
    static constexpr int closeInset = 10;
    // The panel's bottom edge above the screen's available bottom.
    static constexpr int bottomOffset = 70;
    static constexpr int sideMargin = 18;
    static constexpr int topMargin = 14;
    static constexpr int stackSpacing = 8;
    static constexpr int headerSpacing = 8;
    // The header row ends this far inside the panel's trailing edge, clear
    // of the close button.
    static constexpr int headerTrailing = 44;
    static constexpr int hintWidthLimit = 242;
    static constexpr int titleLines = 3;
    static constexpr int attentionSize = 14;
    static constexpr const char* closeToolTip = "Dismiss (dictation keeps going)";

    struct Content {
        QString title;
        // No hint hides the hint label.
        std::optional<QString> hint;
        QString text;
        bool attention = false;
        // Not listening empties and hides the level bars.
        bool listening = false;
    };

    DictationOverlay();
    ~DictationOverlay();
    DictationOverlay(const DictationOverlay&) = delete;
    DictationOverlay& operator=(const DictationOverlay&) = delete;

    // Set by the close button; callers skip dictation previews while set.
    bool dismissed = false;
    // Raised by callers for each new content: a delayed hide hides only the
    // content it was scheduled for.
    int contentToken = 0;
    // Set by callers while an attention message is shown; cleared by hide().
    bool showingAttention = false;

    // Puts `content` into the overlay and returns the main panel's height
    // for it; does not show, move or resize the panels.
    int fill(const Content& content);
    // Sizes the main panel to 520 × `height`, places it centred on the
    // available area of the screen under the pointer (else the primary
    // screen), 70 pixels above its bottom, with the close panel 10 pixels
    // inside its top-right corner, and shows both above other windows
    // without activating either.
    void show(int height);
    // Hides both panels and clears the content; leaves `dismissed` and
    // `contentToken` as they are.
    void hide();
    // The close button's action: sets `dismissed` and hides.
    void dismiss();
    // Hides when `contentToken` still equals `token`; whether it did.
    bool hideIfUnchanged(int token);
    bool isShown() const;

    // The main panel's opacity (a compositor applies it; without one the
    // panel stays opaque).
    void setOpacity(double opacity);
    double opacity() const;

    // The latest words of `text` that fit the preview in `font`.
    static QString latestWords(const QString& text, const QFont& font);

    // ---- The views ----
    OverlayPanel* panel() const noexcept { return panel_.get(); }
    OverlayPanel* closePanel() const noexcept { return closePanel_.get(); }
    QToolButton* closeButton() const noexcept { return closeButton_; }
    QLabel* titleLabel() const noexcept { return titleLabel_; }
    QLabel* hintLabel() const noexcept { return hintLabel_; }
    QLabel* attentionIcon() const noexcept { return attentionIcon_; }
    DictationLevelView* levelView() const noexcept { return levelView_; }
    QLabel* previewLabel() const noexcept { return previewLabel_; }

    // The header row's height, as the last fill laid it out.
    int headerHeight() const noexcept { return headerHeight_; }

private:
    // Places the header's views on their shared baseline from the left;
    // returns the row's height.
    int layOutHeader();
    void clear();

    std::unique_ptr<OverlayPanel> panel_;
    std::unique_ptr<OverlayPanel> closePanel_;
    QToolButton* closeButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* attentionIcon_ = nullptr;
    DictationLevelView* levelView_ = nullptr;
    QLabel* previewLabel_ = nullptr;
    QString fullHint_;
    int headerHeight_ = 0;
};

}  // namespace auren
