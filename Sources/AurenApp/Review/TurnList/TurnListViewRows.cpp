/*
 * Supplies the table with row counts, heights and filled cells, and turns what happens in a cell
 * into the list's callbacks. Cells are reused for different rows, so their handlers store no row
 * number but ask the table for it when they fire, and viewForRow sets the cell's state anew each
 * time. Heights are cached by paragraph ID for one column width and measured again once that width
 * changes.
 */
#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenAppModel/Review/TurnList/TurnRowHeights.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Turns/TurnMenuChoices.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"

namespace auren {

namespace {

// Must be the same for tagging in makeCell and dequeuing in viewForRow, or no cell is found for
// reuse.
const QString turnListCellIdentifier = QStringLiteral("turnCell");

}  // namespace

int TurnListView::numberOfRows() const { return static_cast<int>(paragraphs_.size()); }

int TurnListView::heightOfRow(int row) {
    if (!rowValid(row)) return TurnRowHeights::minimumRowHeight;
    const double column = table_->columnWidth();
    // The cache holds heights for a single width, in whole pixels, so a new width empties it.
    if (static_cast<int>(column) != heightWidth_) {
        heights_.clear();
        heightWidth_ = static_cast<int>(column);
    }
    const ReviewParagraph& paragraph = paragraphs_[static_cast<std::size_t>(row)];
    const std::string& text = shownText(row);
    std::vector<WordSpan> spans = paragraph.spans();
    // The ID alone is not enough for a hit: a paragraph can keep its ID while its words or spans
    // change.
    if (const auto cached = heights_.find(paragraph.id());
        cached != heights_.end() && cached->second.spans == spans && cached->second.text == text) {
        return cached->second.height;
    }
    const int height =
        TurnRowHeights::rowHeight(TurnTextView::heightOf(text, TurnRowHeights::measureWidth(column)), column);
    heights_[paragraph.id()] = Height{std::move(spans), text, height};
    return height;
}

void TurnListView::refreshHeights() {
    heightsStale_ = false;
    // heightWidth_ is the width last measured with, so a column dragged away and back to it causes
    // no new layout.
    if (table_->columnWidth() != heightWidth_ && !paragraphs_.empty()) table_->noteAllHeightsChanged();
}

void TurnListView::columnResized() {
    // Measuring the rows at each step of a drag would be slow, so it waits for onLiveResizeEnded.
    if (table_->inLiveResize()) {
        heightsStale_ = true;
    } else {
        refreshHeights();
    }
}

TurnCellView* TurnListView::makeCell() {
    auto* cell = new TurnCellView();
    TurnRowTable::setCellIdentifier(cell, turnListCellIdentifier);
    QPointer<TurnListView> list(this);
    QPointer<TurnCellView> made(cell);
    QObject::connect(cell->timeButton(), &QPushButton::clicked, cell, [list, made] {
        if (list && made) list->timeClicked(made);
    });
    cell->onSpeakerChosen = [list, made](QAction* item) {
        if (list && made) list->speakerChosen(made, item);
    };
    TurnTextView* text = cell->bodyText();
    text->onPlay = [list](double time) {
        if (list && list->onPlay) list->onPlay(time);
    };
    text->onRevertFix = [list](const WordRef& word) {
        if (list && list->onRevertFix) list->onRevertFix(word);
    };
    // Evaluated when asked, so changes to editable_ and canEditWords reach existing cells without
    // a rebuild.
    text->canEditWord = [list] { return list && list->editable_ && list->canEditWords; };
    text->onEditWord = [list, made](std::size_t word) {
        if (!list || !made) return false;
        if (!list->editingWords_ && list->onRequestEditing) list->onRequestEditing();
        // onRequestEditing runs outside code that may have destroyed the list or the cell, so both
        // are checked again.
        if (!list || !made) return false;
        // beginEditing's outcome is read from the counter: if it goes from 4 to 5, a field opened
        // and the text is told true.
        const int opened = list->wordEditor_->fieldsOpened();
        list->wordEditor_->beginEditing(list->table_->rowOfView(made), word, word, false);
        return list->wordEditor_->fieldsOpened() != opened;
    };
    text->revertRefusal = [list](const WordRef& word) -> std::optional<std::string> {
        if (!list || !list->revertRefusal) return std::nullopt;
        return list->revertRefusal(word);
    };
    text->deletedWordsChoices = [list, made] {
        if (!list || !made) return std::vector<ReviewDeletedWords>{};
        return list->deletedWordsOffer(list->table_->rowOfView(made));
    };
    text->onRestoreDeleted = [list](const std::string& segmentID) {
        if (list && list->onRestoreDeleted) list->onRestoreDeleted(segmentID);
    };
    requests_->wireCell(cell);
    return cell;
}

QWidget* TurnListView::viewForRow(TurnRowTable& table, int row) {
    if (!rowValid(row)) return nullptr;
    auto* cell = dynamic_cast<TurnCellView*>(table.dequeueCell(turnListCellIdentifier));
    if (!cell) cell = makeCell();
    cell->bodyText()->setEditingWords(editingWords_);
    const ReviewParagraph& paragraph = paragraphs_[static_cast<std::size_t>(row)];
    // A hint's suggestions go before the ordinary choices in the menu.
    const std::optional<MeetingTurnHint> hint = TurnListReload::hint(paragraph, hints_);
    std::vector<AssignMenuItem> items;
    if (hint) items = AssignMenu::suggestion(*hint, paragraph);
    std::vector<AssignMenuItem> choices = AssignMenu::items(speakers_, people_, "Unknown");
    items.insert(items.end(), std::make_move_iterator(choices.begin()), std::make_move_iterator(choices.end()));
    cell->configure(TurnCellView::Content{paragraph, shownText(row),
                                          words(paragraph), std::move(items), editable_, hint});
    const bool playing = playingParagraphID_ && *playingParagraphID_ == paragraph.id();
    // Set for rows that are not playing too, since a reused cell may still carry another row's
    // highlight.
    cell->setPlayingTurn(playing);
    cell->bodyText()->setPlayingWord(playing ? playingWord_ : std::nullopt);
    return cell;
}

void TurnListView::timeClicked(TurnCellView* cell) {
    const int row = table_->rowOfView(cell);
    if (rowValid(row) && onPlay) onPlay(paragraphs_[static_cast<std::size_t>(row)].start());
}

void TurnListView::speakerChosen(TurnCellView* cell, QAction* item) {
    const int row = table_->rowOfView(cell);
    if (!rowValid(row)) return;
    // The hint is tried first; an item that carries neither kind of choice is ignored.
    if (const std::shared_ptr<const HintChoice> hint = TurnMenuChoices::hintChoice(item->data())) {
        if (onAcceptHint) onAcceptHint(hint->turnID);
        // Fills the row again from paragraphs_, so the cell shows the speaker the list holds,
        // whatever the callback did.
        table_->reloadRows({row});
        return;
    }
    const std::shared_ptr<const AssignChoice> choice = TurnMenuChoices::assignChoice(item->data());
    if (!choice) return;
    // A choice made in a selected row applies to the whole selection, otherwise to its own row.
    // With rows 2 and 5 selected, choosing in 5 assigns the turns of both, choosing in 3 only
    // those of 3. The IDs are copied, so a callback may replace the content.
    const std::vector<std::string> turns = table_->selectedRows().count(row) != 0
                                               ? selectedTurnIDs()
                                               : paragraphs_[static_cast<std::size_t>(row)].turnIDs();
    if (std::holds_alternative<AssignChoice::NewSpeaker>(choice->kind)) {
        if (onNewSpeaker) onNewSpeaker(turns);
        table_->reloadRows({row});
    } else if (onAssign) {
        onAssign(turns, std::get<ReviewAssignTarget>(choice->kind));
    }
}

}  // namespace auren
