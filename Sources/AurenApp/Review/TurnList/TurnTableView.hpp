#pragma once

#include <QPoint>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/TurnList/TurnRowTable.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Choices/JoinChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/SplitChoice.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

class QAction;
class QContextMenuEvent;
class QMenu;

namespace auren {

class TurnCellView;

// The table of the review's turn list: a digit gives the selected turns to
// a speaker, Return plays, the scrolling keys report a scroll by hand; a
// click on a word plays from it and, in word-editing mode, a click, a drag or
// a Shift-click chooses the words to edit; the context menu is built for the
// word under the pointer (revert its fix, restore deleted words, split the
// turn, join the row to the one before). The cells' texts take no clicks: every press in a row arrives here
// and is resolved to a word through the row's text. Each gesture leaves
// through a callback (unset: skipped). Main thread only.
class TurnTableView : public TurnRowTable {
public:
    // A press released further than this from where it began, across or
    // down, is a drag.
    static constexpr int dragDistance = 4;

    // The split a word offers, with why it cannot be done (if so).
    struct SplitOffer {
        std::shared_ptr<const SplitChoice> choice;
        std::optional<std::string> refusal;
    };
    // The join a row's first word offers, with why it cannot be done (if so).
    struct JoinOffer {
        std::shared_ptr<const JoinChoice> choice;
        std::optional<std::string> refusal;
    };

    explicit TurnTableView(QWidget* parent = nullptr);

    std::function<void(int)> onDigit;         // 1 to 9
    std::function<void(double)> onWordClick;  // a word's start, in seconds
    // In word-editing mode: the row, the pressed word, the last word (either
    // order) and whether Shift alone was held.
    std::function<void(int, std::size_t, std::size_t, bool)> onWordEditClick;
    std::function<void(const WordRef&)> onRevertFix;
    std::function<std::vector<ReviewDeletedWords>(int)> deletedWordsOffer;
    std::function<void(const std::string&)> onRestoreDeleted;  // a segment ID
    std::function<void()> onReturn;
    std::function<void()> onKeyboardScroll;
    std::function<void(bool)> onEditClickBegan;  // the extend flag
    std::function<void()> onEditClickEnded;
    std::function<std::optional<SplitOffer>(int, const ReviewWord&, std::size_t)> splitOffer;
    std::function<void(const std::shared_ptr<const SplitChoice>&)> onSplitChosen;
    // The row and the clicked word's index.
    std::function<std::optional<JoinOffer>(int, std::size_t)> joinOffer;
    std::function<void(const std::shared_ptr<const JoinChoice>&)> onJoinChosen;

    // The list keeps it equal to its own word-editing mode.
    bool editingWords = false;

    // The context menu for a point in table coordinates: the word menu when
    // it has an item, otherwise none.
    std::unique_ptr<QMenu> menuFor(QPoint point);
    std::unique_ptr<QMenu> wordMenu(int row, TurnCellView* cell, const std::optional<ReviewWord>& word,
                                    std::optional<std::size_t> index);
    // "Join With Previous Turn" for a clicked word, added to `menu`; none in
    // word-editing mode, off the words or without an offer.
    QAction* joinMenuItem(QMenu& menu, int row, const std::optional<ReviewWord>& word,
                          std::optional<std::size_t> index);
    // The items' actions.
    void revertFix(QAction* item);
    void restoreDeleted(QAction* item);
    void splitHere(QAction* item);
    void joinHere(QAction* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void styleCell(QWidget* cell, bool emphasized) override;

private:
    void pressed(QMouseEvent* event, int clickCount);
    // The cell of a row that exists, when it is a turn cell.
    TurnCellView* turnCell(int row) const;
    std::optional<std::size_t> wordAt(int row, TurnCellView* cell, QPoint point) const;

    // The press being tracked.
    struct Press {
        QPoint point;  // table coordinates
        Qt::KeyboardModifiers modifiers;
        bool extend = false;
        int clickCount = 1;
    };
    std::optional<Press> press_;
};

}  // namespace auren
