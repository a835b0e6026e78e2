#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QWidget>

#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"
#include "AurenCore/Base/UUID.hpp"

class QMenu;
class QProgressBar;
class QPushButton;

namespace auren {

class ReadingRowLabel;
class ReadingSeekBar;

// One row of the Reading list: the reading's title, a status line with a
// progress bar while it is made, the buttons its state and the player
// allow (in three columns of fixed widths that line up from row to row),
// a More button with the rarer actions, and the playback line with the
// transport and the seek bar while the player holds it. It keeps nothing
// of the reading: `show` gets everything each time, and every choice goes
// back through `onAction` with the reading's id. Below 600 pixels it turns
// compact: Show Text and Share… become symbols and hidden buttons give up
// their place. Main thread only.
class ReadingRowView final : public QWidget {
public:
    using Action = ReadingRowAction;
    using Playback = ReadingRowPlayback;

    // The row turns compact below this width, in pixels.
    static constexpr double compactWidth = 600;
    // The bottom of the content above the playback line while it shows.
    static constexpr int playbackLineHeight = 30;

    explicit ReadingRowView(const std::string& identifier, QWidget* parent = nullptr);
    ~ReadingRowView() override;
    ReadingRowView(const ReadingRowView&) = delete;
    ReadingRowView& operator=(const ReadingRowView&) = delete;

    // Called with the reading's id and the action the user picked.
    std::function<void(const UUID&, const Action&)> onAction;

    // Fills the row for one reading; recomputes everything shown.
    using QWidget::show;
    void show(const ReadingRowInput& input);

    // The row's context menu; none when the row offers no action.
    std::unique_ptr<QMenu> contextMenu();
    // The More button's menu.
    std::unique_ptr<QMenu> moreMenu();
    // The selected row's look: the seek bar's track turns white.
    void setEmphasized(bool emphasized);

    // Whether a row of that width is compact.
    static bool isCompact(double width) { return width < compactWidth; }
    // The widest of the titles on a small button; 0 for none.
    static int columnWidth(const std::vector<std::string_view>& titles);
    // The freedesktop icon for one of the row's symbols ("doc.plaintext",
    // "square.and.arrow.up", "ellipsis"), else the app's own; a null icon
    // when there is neither and the button keeps its text.
    static QIcon symbol(std::string_view name, const QColor& color);

    const std::optional<UUID>& entryID() const noexcept { return entryID_; }
    const ReadingRowContent& content() const noexcept { return content_; }
    bool compact() const noexcept { return compact_; }
    const std::vector<Action>& menuActions() const noexcept { return menuActions_; }
    ReadingRowLabel* title() const noexcept { return title_; }
    ReadingRowLabel* status() const noexcept { return status_; }
    QProgressBar* progress() const noexcept { return progress_; }
    ReadingSeekBar* seekBar() const noexcept { return seekBar_; }
    QPushButton* primary() const noexcept { return primary_; }
    QPushButton* textButton() const noexcept { return textButton_; }
    QPushButton* third() const noexcept { return third_; }
    QPushButton* moreButton() const noexcept { return moreButton_; }
    QPushButton* transport() const noexcept { return transport_; }
    QWidget* playbackLine() const noexcept { return playbackLine_; }
    // The fixed widths of the primary, text and third columns.
    const std::vector<int>& columnWidths() const noexcept { return columnWidths_; }

    // What the buttons and menu items do.
    void send(const Action& action);
    void menuItemChosen(int tag);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<QMenu> menu(const std::vector<ReadingRowContent::MenuItem>& items);
    void morePressed();
    void applyColumns();
    void applyTexts(const ReadingRowInput& input);

    std::optional<UUID> entryID_;
    ReadingRowContent content_;
    ReadingRowLabel* title_;
    ReadingRowLabel* status_;
    QProgressBar* progress_;
    ReadingSeekBar* seekBar_;
    QPushButton* primary_;
    QPushButton* textButton_;
    QPushButton* third_;
    QPushButton* moreButton_;
    QPushButton* transport_;
    QWidget* buttonRow_;
    QWidget* playbackLine_;
    std::vector<Action> menuActions_;
    std::vector<int> columnWidths_;
    bool compact_ = false;
};

}  // namespace auren
