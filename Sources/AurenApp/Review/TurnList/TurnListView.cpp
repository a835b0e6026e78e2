/*
 * Connects the table to the list's callbacks, takes in new content and translates between selected
 * rows and turn IDs. An update sets the old state aside, rebuilds the row map, labels and shown
 * texts, and lets a plan made from old and new decide what the table reloads; then the selection
 * and the word editor follow. rowOf_ and shownTexts_ are positions in paragraphs_, so the three
 * must change together.
 */
#include "AurenApp/Review/TurnList/TurnListView.hpp"

#include <QFont>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Turns/TurnTextFont.hpp"

namespace auren {

TurnListView::TurnListView(QWidget* parent) : QWidget(parent), table_(new TurnTableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->setFrameShape(QFrame::StyledPanel);
    wordEditor_ = std::make_unique<TurnWordEditor>(*this);

    // The handlers hold a guarded pointer that turns null once the list is destroyed, and they
    // test it before use.
    QPointer<TurnListView> list(this);
    openSpeakerMenu = [](QToolButton* popUp) {
        QPointer<QToolButton> target(popUp);
        // The button is the timer's context, so the shot is dropped if the button goes first.
        // Focus is checked when the timer fires, not when the menu was asked for.
        QTimer::singleShot(0, popUp, [target] {
            if (target && mayOpenSpeakerMenu(*target)) target->showMenu();
        });
    };
    const auto scrolled = [list] {
        if (list && list->onUserScroll) list->onUserScroll();
    };
    table_->onUserScroll = scrolled;
    table_->onKeyboardScroll = scrolled;
    table_->onWordClick = [list](double time) {
        if (list && list->onPlay) list->onPlay(time);
    };
    table_->onRevertFix = [list](const WordRef& word) {
        if (list && list->onRevertFix) list->onRevertFix(word);
    };
    table_->deletedWordsOffer = [list](int row) {
        return list ? list->deletedWordsOffer(row) : std::vector<ReviewDeletedWords>{};
    };
    table_->onRestoreDeleted = [list](const std::string& segmentID) {
        if (list && list->onRestoreDeleted) list->onRestoreDeleted(segmentID);
    };
    // Heights are dealt with before the field is repositioned, since new heights move the rows it
    // lies over.
    table_->onColumnResized = [list] {
        if (!list) return;
        list->columnResized();
        list->wordEditor_->reposition();
    };
    table_->onLiveResizeEnded = [list] {
        if (!list) return;
        // Heights put off by columnResized during the drag are caught up here, once.
        if (list->heightsStale_) list->refreshHeights();
        list->wordEditor_->reposition();
    };
    table_->onWordEditClick = [list](int row, std::size_t first, std::size_t last, bool extend) {
        if (list) list->wordEditor_->beginEditing(row, first, last, extend);
    };
    table_->onEditClickBegan = [list](bool extend) {
        if (list) list->wordEditor_->editClickBegan(extend);
    };
    table_->onEditClickEnded = [list] {
        if (list) list->wordEditor_->editClickEnded();
    };
    // valueChanged also fires when code moves the scroll bar, so the open field follows those
    // scrolls as well.
    QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [list] {
        if (list) list->wordEditor_->place();
    });
    // Made before the table gets its source, because makeCell needs requests_ as soon as a row is
    // asked for.
    requests_ = std::make_unique<TurnListRequests>(*this);
    table_->setSource(this);
}

TurnListView::~TurnListView() {
    // The table is a child widget and is deleted by the QWidget base, after this class's members
    // are gone. Detaching it first keeps it from asking a half-destroyed list for rows. The
    // requests use the editor and so go before it.
    table_->setSource(nullptr);
    requests_.reset();
    wordEditor_.reset();
}

const QFont& TurnListView::textFont() { return TurnTextFont::shared(); }

void TurnListView::update(TurnListContent content) {
    wordMoves_ = std::move(content.wordMoves);
    wordsEpoch_ = content.wordsEpoch;
    runID_ = std::move(content.runID);
    // Read before paragraphs_ is replaced: the table knows only row numbers, which have their
    // meaning in the old rows.
    std::vector<std::string> remembered = selectedTurnIDs();
    if (content.resolve) {
        // Gives each remembered ID the one to look for in the new rows.
        for (std::string& id : remembered) id = content.resolve(id);
    }
    // The old state is moved aside, not dropped, as the reload plan compares it with the new.
    std::vector<ReviewParagraph> oldParagraphs = std::move(paragraphs_);
    std::unordered_map<std::string, std::string> oldLabels = std::move(labels_);
    std::unordered_map<std::string, MeetingTurnHint> oldHints = std::move(hints_);
    hints_ = std::move(content.hints);

    // Compared before the members are overwritten. These values go into the speaker menu of each
    // cell, so a change concerns rows whose own text stayed the same. The size test comes first
    // and keeps the loop within both lists.
    bool menusStale = content.speakers != speakers_ || content.editable != editable_ ||
                      content.people.size() != people_.size();
    for (std::size_t i = 0; !menusStale && i < people_.size(); ++i) {
        menusStale = content.people[i].id != people_[i].id || content.people[i].displayName != people_[i].displayName;
    }

    paragraphs_ = std::move(content.paragraphs);
    // rowOf_ depends only on which turn IDs sit in which row, so changed words alone do not
    // rebuild it. Rows [a, b] and [c] map a and b to 0 and c to 1; if b moves to the second row,
    // the turn counts differ and the map is made anew.
    bool sameTurns = oldParagraphs.size() == paragraphs_.size();
    for (std::size_t row = 0; sameTurns && row < paragraphs_.size(); ++row) {
        const std::vector<ProjectedTurn>& before = oldParagraphs[row].turns;
        const std::vector<ProjectedTurn>& after = paragraphs_[row].turns;
        sameTurns = before.size() == after.size() &&
                    std::equal(before.begin(), before.end(), after.begin(),
                               [](const ProjectedTurn& a, const ProjectedTurn& b) { return a.id == b.id; });
    }
    if (!sameTurns) {
        rowOf_.clear();
        for (std::size_t row = 0; row < paragraphs_.size(); ++row) {
            // A turn ID that occurs twice keeps its first row.
            for (const ProjectedTurn& turn : paragraphs_[row].turns) rowOf_.try_emplace(turn.id, static_cast<int>(row));
        }
    }
    speakers_ = std::move(content.speakers);
    people_ = std::move(content.people);
    editable_ = content.editable;
    text_ = std::move(content.text);
    words_ = std::move(content.words);

    labels_.clear();
    for (const ProjectedSpeaker& speaker : speakers_) labels_.try_emplace(speaker.id, speaker.label);

    std::vector<std::string> oldTexts = std::move(shownTexts_);
    shownTexts_.clear();
    shownTexts_.reserve(paragraphs_.size());
    // text() calls text_, so this has to come after the new text_ is in place.
    for (const ReviewParagraph& paragraph : paragraphs_) shownTexts_.push_back(text(paragraph));

    // The plan is given pointers to the old state, so those locals must live until it returns.
    lastReload_ = TurnListReload::plan({&oldParagraphs, &oldTexts, &oldLabels, &oldHints},
                                       {&paragraphs_, &shownTexts_, &labels_, &hints_}, menusStale,
                                       table_->visibleRows());
    if (lastReload_.all) {
        table_->reloadData();
    } else if (!lastReload_.rows.empty()) {
        table_->reloadRows(lastReload_.rows);
        if (!lastReload_.heights.empty()) table_->noteHeightsChanged(lastReload_.heights);
    }
    // Runs after the reload, when rowOf_ and the table both describe the new rows.
    restoreSelection(remembered);
    wordEditor_->follow(content.resolve);
}

void TurnListView::setEditingWords(bool editing) {
    // Leaving word-editing mode keeps the open edit aside.
    if (!editing) wordEditor_->keep();
    editingWords_ = editing;
    table_->editingWords = editing;
    // Cells on show are switched in place; others get the mode from viewForRow when they are next
    // filled.
    for (int row : table_->visibleRows()) {
        if (auto* cell = dynamic_cast<TurnCellView*>(table_->viewForRow(row, false))) {
            cell->bodyText()->setEditingWords(editing);
        }
    }
}

// Selects a row only if all its turns were remembered. If a and b were selected, new rows [a] and
// [b] both become selected, but a row [a, b, c] does not, so a merge never widens the selection to
// turns the user had not picked.
void TurnListView::restoreSelection(const std::vector<std::string>& turnIDs) {
    const std::set<std::string> remembered(turnIDs.begin(), turnIDs.end());
    std::set<int> rows;
    for (const std::string& id : turnIDs) {
        const auto found = rowOf_.find(id);
        if (found == rowOf_.end() || rows.count(found->second) != 0) continue;
        const ReviewParagraph& paragraph = paragraphs_[static_cast<std::size_t>(found->second)];
        if (std::all_of(paragraph.turns.begin(), paragraph.turns.end(),
                        [&](const ProjectedTurn& turn) { return remembered.count(turn.id) != 0; })) {
            rows.insert(found->second);
        }
    }
    // An unchanged set is not sent to the table again.
    if (rows != table_->selectedRows()) table_->selectRows(rows, false);
}

// Unlike restoreSelection, one matching turn is enough to select its row. Unknown IDs are passed
// over, and if none match, the table is given an empty set.
void TurnListView::select(const std::vector<std::string>& turnIDs, bool scroll) {
    std::set<int> rows;
    for (const std::string& id : turnIDs) {
        if (const auto found = rowOf_.find(id); found != rowOf_.end()) rows.insert(found->second);
    }
    table_->selectRows(rows, false);
    // The set is ordered, so this is the topmost row, whatever the order of the IDs.
    if (scroll && !rows.empty()) table_->scrollRowToVisible(*rows.begin());
}

std::vector<ReviewParagraph> TurnListView::selectedParagraphs() const {
    std::vector<ReviewParagraph> selected;
    for (int row : table_->selectedRows()) {
        if (rowValid(row)) selected.push_back(paragraphs_[static_cast<std::size_t>(row)]);
    }
    return selected;
}

std::vector<ProjectedTurn> TurnListView::selectedTurns() const {
    std::vector<ProjectedTurn> turns;
    for (int row : table_->selectedRows()) {
        if (!rowValid(row)) continue;
        const std::vector<ProjectedTurn>& held = paragraphs_[static_cast<std::size_t>(row)].turns;
        turns.insert(turns.end(), held.begin(), held.end());
    }
    return turns;
}

std::vector<std::string> TurnListView::selectedTurnIDs() const {
    std::vector<std::string> ids;
    for (int row : table_->selectedRows()) {
        if (!rowValid(row)) continue;
        for (const ProjectedTurn& turn : paragraphs_[static_cast<std::size_t>(row)].turns) ids.push_back(turn.id);
    }
    return ids;
}

void TurnListView::selectionDidChange() {
    if (onSelectionChange) onSelectionChange();
}

const std::string& TurnListView::shownText(int row) const {
    // Lets an invalid row return a reference that outlives the call. A reference to a real row's
    // text lasts until the next update.
    static const std::string none;
    return row >= 0 && static_cast<std::size_t>(row) < shownTexts_.size() ? shownTexts_[static_cast<std::size_t>(row)]
                                                                          : none;
}

std::string TurnListView::text(const ReviewParagraph& paragraph) const {
    std::string joined;
    if (!text_) return joined;
    for (const ProjectedTurn& turn : paragraph.turns) {
        const std::string part = text_(turn);
        // Empty turns add no space: "so", "" and "we" give "so we".
        if (part.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += part;
    }
    return joined;
}

// Indexes in the result count across the whole row: after a turn of three words, the next turn's
// first word has index 3.
std::vector<ReviewWord> TurnListView::words(const ReviewParagraph& paragraph) const {
    std::vector<ReviewWord> all;
    if (!words_) return all;
    for (const ProjectedTurn& turn : paragraph.turns) {
        std::vector<ReviewWord> part = words_(turn);
        all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return all;
}

std::vector<ReviewWord> TurnListView::turnWords(const ProjectedTurn& turn) const {
    return words_ ? words_(turn) : std::vector<ReviewWord>{};
}

std::vector<ReviewDeletedWords> TurnListView::deletedWordsOffer(int row) const {
    std::vector<ReviewDeletedWords> offer;
    // Nothing is offered while the list is read-only, word editing is off, the row is out of range
    // or no source is set.
    if (!editable_ || !canEditWords || !rowValid(row) || !deletedWords) return offer;
    for (const ProjectedTurn& turn : paragraphs_[static_cast<std::size_t>(row)].turns) {
        std::vector<ReviewDeletedWords> part = deletedWords(turn.id);
        offer.insert(offer.end(), part.begin(), part.end());
    }
    return offer;
}

}  // namespace auren
