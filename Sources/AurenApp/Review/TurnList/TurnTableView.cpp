/*
 * Turns input on the turn table into callbacks to its owner, on top of the row table's selection
 * and scrolling. Keys are first sorted by TurnTableKeys. A left press is remembered in press_ and
 * judged on release, when the word under it, the distance moved and the word-editing mode decide
 * what is told. The context menu is built afresh for the point clicked; its items carry their
 * choices in their actions' data, where the handlers read them back.
 */
#include "AurenApp/Review/TurnList/TurnTableView.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

#include "AurenApp/Review/TurnList/TurnTableChoices.hpp"
#include "AurenApp/Review/TurnList/TurnTableKeys.hpp"
#include "AurenApp/Review/TurnList/WordFixChoice.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Turns/TurnMenuChoices.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

namespace {

constexpr Qt::KeyboardModifiers turnTableFourModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A deleted text in a menu title: more than 40 characters are cut to their
// first 39 and an ellipsis.
std::string turnTableDeletedText(const std::string& text) {
    // A text of 40 characters stays whole; one of 41 becomes 39 and the ellipsis, which makes 40
    // again.
    if (Graphemes::count(text) <= 40) return text;
    return Graphemes::prefix(text, 39) + "\u2026";
}

}  // namespace

TurnTableView::TurnTableView(QWidget* parent) : TurnRowTable(parent) {}

void TurnTableView::keyPressEvent(QKeyEvent* event) {
    // Kept in a variable because utf16() points into the string, which has to outlive the call to
    // decide.
    const QString text = event->text();
    const TurnTableKeys keys = TurnTableKeys::decide(event->key(), event->modifiers(),
                                                    reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<int>(text.size()));
    switch (keys.route) {
        case TurnTableKeys::Route::digit:
            // Digits and Return are consumed even when no callback is set, and the row table does
            // not see them.
            if (onDigit) onDigit(keys.digit);
            event->accept();
            return;
        case TurnTableKeys::Route::returnKey:
            if (onReturn) onReturn();
            event->accept();
            return;
        case TurnTableKeys::Route::scroll:
            // The row table scrolls with setValue, which triggers no scroll bar action and so no
            // onUserScroll; this callback tells of the key instead, before the view moves.
            if (onKeyboardScroll) onKeyboardScroll();
            TurnRowTable::keyPressEvent(event);
            return;
        case TurnTableKeys::Route::table:
            TurnRowTable::keyPressEvent(event);
            return;
    }
}

void TurnTableView::mousePressEvent(QMouseEvent* event) { pressed(event, 1); }

void TurnTableView::mouseDoubleClickEvent(QMouseEvent* event) { pressed(event, 2); }

void TurnTableView::pressed(QMouseEvent* event, int clickCount) {
    if (event->button() != Qt::LeftButton) {
        TurnRowTable::mousePressEvent(event);
        return;
    }
    Press press;
    // In table coordinates, so that a scroll before the release does not put another word under
    // the pressed point.
    press.point = tablePoint(event->position().toPoint());
    // The mask drops the keypad flag, so exact comparisons work: Shift alone extends, Ctrl with
    // Shift does not.
    press.modifiers = event->modifiers() & turnTableFourModifiers;
    press.extend = press.modifiers == Qt::ShiftModifier;
    press.clickCount = clickCount;
    // Told before the row table changes the selection for this press.
    if (editingWords && onEditClickBegan) onEditClickBegan(press.extend);
    TurnRowTable::mousePressEvent(event);
    press_ = press;
}

void TurnTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) {
        TurnRowTable::mouseReleaseEvent(event);
        return;
    }
    // Copied and cleared before any callback runs, so a press is answered by one release at most.
    const Press press = *press_;
    press_.reset();
    const QPoint release = tablePoint(event->position().toPoint());
    // The larger of the two distances counts: 3 across and 5 down is 5. A move of exactly
    // dragDistance is still a click.
    const bool drag = std::max(std::abs(release.x() - press.point.x()), std::abs(release.y() - press.point.y())) >
                      dragDistance;
    const int row = rowAt(press.point);
    TurnCellView* cell = row >= 0 ? turnCell(row) : nullptr;
    // The release of a double click finds no word here; its first click was already handled as a
    // single one.
    const std::optional<std::size_t> word =
        press.clickCount == 1 && cell ? wordAt(row, cell, press.point) : std::nullopt;
    if (word) {
        if (editingWords) {
            if (press.modifiers == Qt::NoModifier || press.modifiers == Qt::ShiftModifier) {
                // Stays the pressed word when the release falls in another row or on no word, so
                // the range does not leave the row.
                std::size_t last = *word;
                if (drag && rowAt(release) == row) {
                    if (const std::optional<std::size_t> under = wordAt(row, cell, release)) last = *under;
                }
                if (onWordEditClick) onWordEditClick(row, *word, last, press.extend);
            }
        } else if (!drag && press.modifiers == Qt::NoModifier) {
            auto* made = dynamic_cast<TurnCellView*>(viewForRow(row, true));
            if (made) {
                if (const std::optional<ReviewWord> pressed = made->bodyText()->reviewWord(*word)) {
                    if (onWordClick) onWordClick(pressed->start);
                }
            }
        }
    }
    // Also told after a double click or a press that hit no word.
    if (editingWords && onEditClickEnded) onEditClickEnded();
}

void TurnTableView::styleCell(QWidget* cell, bool emphasized) {
    if (auto* turnCell = dynamic_cast<TurnCellView*>(cell)) {
        turnCell->setBackgroundStyle(emphasized ? TurnCellView::BackgroundStyle::emphasized
                                                : TurnCellView::BackgroundStyle::normal);
    }
}

// With make false viewForRow only looks the cell up, so the const_cast changes nothing. A cell of
// another type gives null too.
TurnCellView* TurnTableView::turnCell(int row) const {
    return dynamic_cast<TurnCellView*>(const_cast<TurnTableView*>(this)->viewForRow(row, false));
}

// Goes from table to cell to text coordinates: the point (50, 130) in a row whose top is 100, with
// the text at (10, 8), is (50, 30) in the cell and (40, 22) in the text.
std::optional<std::size_t> TurnTableView::wordAt(int row, TurnCellView* cell, QPoint point) const {
    const QPoint inCell = point - rectOfRow(row).topLeft();
    const QPoint inText = inCell - cell->bodyText()->pos();
    return cell->bodyText()->wordIndex(QPointF(inText));
}

void TurnTableView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = menuFor(tablePoint(event->pos()));
    if (!menu) {
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
}

// A point off every word still gets a menu when the row has deleted words to restore. An empty
// menu becomes null, so no empty popup opens.
std::unique_ptr<QMenu> TurnTableView::menuFor(QPoint point) {
    const int row = rowAt(point);
    TurnCellView* cell = row >= 0 ? turnCell(row) : nullptr;
    if (!cell) return nullptr;
    const std::optional<std::size_t> index = wordAt(row, cell, point);
    const std::optional<ReviewWord> word = index ? cell->bodyText()->reviewWord(*index) : std::nullopt;
    std::unique_ptr<QMenu> menu = wordMenu(row, cell, word, index);
    if (menu->actions().isEmpty()) return nullptr;
    return menu;
}

std::unique_ptr<QMenu> TurnTableView::wordMenu(int row, TurnCellView* cell, const std::optional<ReviewWord>& word,
                                               std::optional<std::size_t> index) {
    auto menu = std::make_unique<QMenu>();
    menu->setToolTipsVisible(true);
    TurnTextView* text = cell->bodyText();
    // An unset canEditWord withholds the item, while an unset revertRefusal counts as no refusal.
    if (word && text->canRevertFix && word->fix && word->revertible && text->canEditWord && text->canEditWord() &&
        !(text->revertRefusal && text->revertRefusal(word->ref))) {
        QAction* item = menu->addAction(
            QString::fromStdString("Revert to \u201C" + TranscriptWordEdit::cleaned(word->fix->heard) + "\u201D"));
        item->setData(QVariant::fromValue(std::make_shared<const WordFixChoice>(word->ref)));
        connect(item, &QAction::triggered, this, [this, item] { revertFix(item); });
    }
    if (deletedWordsOffer) {
        for (const ReviewDeletedWords& deleted : deletedWordsOffer(row)) {
            QAction* item = menu->addAction(
                QString::fromStdString("Restore Deleted \u201C" + turnTableDeletedText(deleted.text) + "\u201D"));
            item->setData(QString::fromStdString(deleted.segmentID));
            item->setToolTip(QStringLiteral("Brings back these words, which were deleted with every other word of "
                                            "their segment, as they were, with their times and speaker."));
            connect(item, &QAction::triggered, this, [this, item] { restoreDeleted(item); });
        }
    }
    if (!editingWords && word && index && splitOffer) {
        if (const std::optional<SplitOffer> offer = splitOffer(row, *word, *index)) {
            QAction* item = menu->addAction(QStringLiteral("Split Turn Here"));
            item->setData(QVariant::fromValue(offer->choice));
            // A refused split stays in the menu, disabled, with the reason as its tooltip; without
            // an offer there is no item at all.
            item->setEnabled(!offer->refusal);
            item->setToolTip(offer->refusal ? QString::fromStdString(*offer->refusal)
                                            : QStringLiteral("The turn splits before this word; the second part keeps "
                                                             "the speaker until you change it."));
            connect(item, &QAction::triggered, this, [this, item] { splitHere(item); });
        }
    }
    joinMenuItem(*menu, row, word, index);
    return menu;
}

// Adds nothing and returns null while words are edited, off a word, or when the offer holds no
// choice, even if it gives a refusal.
QAction* TurnTableView::joinMenuItem(QMenu& menu, int row, const std::optional<ReviewWord>& word,
                                     std::optional<std::size_t> index) {
    if (editingWords || !word || !index || !joinOffer) return nullptr;
    const std::optional<JoinOffer> offer = joinOffer(row, *index);
    if (!offer || !offer->choice) return nullptr;
    QAction* item = menu.addAction(QStringLiteral("Join With Previous Turn"));
    item->setData(QVariant::fromValue(offer->choice));
    item->setEnabled(!offer->refusal);
    item->setToolTip(offer->refusal ? QString::fromStdString(*offer->refusal)
                                    : QStringLiteral("This turn joins the one before it and takes its speaker."));
    connect(item, &QAction::triggered, this, [this, item] { joinHere(item); });
    return item;
}

// Takes the word stored when the menu was built, not whatever lies under the pointer by now.
void TurnTableView::revertFix(QAction* item) {
    const std::shared_ptr<const WordFixChoice> choice = TurnMenuChoices::held<WordFixChoice>(item->data());
    if (choice && onRevertFix) onRevertFix(choice->word);
}

void TurnTableView::restoreDeleted(QAction* item) {
    // The type is checked because toString would also turn other values, such as a number, into
    // text that passes for a segment ID.
    if (item->data().metaType() != QMetaType::fromType<QString>()) return;
    if (onRestoreDeleted) onRestoreDeleted(item->data().toString().toStdString());
}

void TurnTableView::splitHere(QAction* item) {
    const std::shared_ptr<const SplitChoice> choice = TurnMenuChoices::held<SplitChoice>(item->data());
    // The callback gets the shared pointer itself, so the owner can keep the choice after the menu
    // is gone.
    if (choice && onSplitChosen) onSplitChosen(choice);
}

void TurnTableView::joinHere(QAction* item) {
    const std::shared_ptr<const JoinChoice> choice = TurnMenuChoices::held<JoinChoice>(item->data());
    if (choice && onJoinChosen) onJoinChosen(choice);
}

}  // namespace auren
