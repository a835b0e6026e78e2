/*
 * Tracks which paragraph and word are being played, marks them in the cells and scrolls to them.
 * showPlaying finds the row, stores the paragraph's ID and the word's index, then has markPlaying
 * update the cells. The row is looked up again from that ID when needed, so it survives updates
 * that move rows; as rowOf_ is keyed by turn ID, a paragraph's ID must be that of one of its
 * turns. A separate test decides whether focus allows a speaker menu to open.
 */
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include <unordered_map>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenAppModel/Review/TurnList/TurnRowHeights.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"

namespace auren {

namespace {

// The room kept around the playing word of a tall row, and around a row.
constexpr int turnListWordMargin = 24;
constexpr int turnListRowMargin = 12;

}  // namespace

// Reads playingWord_, so callers set it first. A row without a cell is skipped; viewForRow applies
// the same state when it fills one.
void TurnListView::markPlaying(int row, bool playing) {
    auto* cell = dynamic_cast<TurnCellView*>(table_->viewForRow(row, false));
    if (!cell) return;
    cell->setPlayingTurn(playing);
    cell->bodyText()->setPlayingWord(playing ? playingWord_ : std::nullopt);
}

std::optional<std::size_t> TurnListView::wordPlaying(const ReviewParagraph& paragraph,
                                                     const std::optional<std::string>& turnID, double time) const {
    std::unordered_map<std::string, std::vector<double>> starts;
    if (words_) {
        for (const ProjectedTurn& turn : paragraph.turns) {
            // A turn without words still gets an empty entry; with no words_ callback the whole
            // map stays empty.
            std::vector<double>& held = starts[turn.id];
            for (const ReviewWord& word : words_(turn)) held.push_back(word.start);
        }
    }
    return ReviewParagraphs::playingWord(paragraph, turnID, time, starts);
}

bool TurnListView::showPlaying(const std::optional<std::string>& turnID, double time) {
    std::optional<int> row;
    // A given but unknown turn does not fall back to the time: the row stays unset and the
    // highlight is cleared below.
    if (turnID) {
        if (const auto found = rowOf_.find(*turnID); found != rowOf_.end()) row = found->second;
    } else if (const std::optional<std::size_t> index = ReviewParagraphs::index(time, paragraphs_)) {
        row = static_cast<int>(*index);
    }
    const auto playingRow = [this]() -> std::optional<int> {
        if (!playingParagraphID_) return std::nullopt;
        const auto found = rowOf_.find(*playingParagraphID_);
        return found == rowOf_.end() ? std::nullopt : std::optional<int>(found->second);
    };
    if (!row || !rowValid(*row)) {
        if (!playingParagraphID_) return false;
        // Looked up before the reset, because playingRow needs the ID.
        const std::optional<int> old = playingRow();
        playingParagraphID_.reset();
        playingWord_.reset();
        if (old) markPlaying(*old, false);
        return true;
    }
    const ReviewParagraph& paragraph = paragraphs_[static_cast<std::size_t>(*row)];
    bool paragraphChanged = false;
    if (!playingParagraphID_ || *playingParagraphID_ != paragraph.id()) {
        if (const std::optional<int> old = playingRow()) {
            playingParagraphID_.reset();
            markPlaying(*old, false);
        }
        playingParagraphID_ = paragraph.id();
        // The old index belongs to another paragraph's words.
        playingWord_.reset();
        paragraphChanged = true;
    }
    const std::optional<std::size_t> before = playingWord_;
    playingWord_ = wordPlaying(paragraph, turnID, time);
    // Runs even if nothing changed. Moving from word 3 to word 4 returns true; staying on word 3
    // returns false.
    markPlaying(*row, true);
    return paragraphChanged || before != playingWord_;
}

void TurnListView::clearPlaying() {
    if (playingParagraphID_) {
        const auto found = rowOf_.find(*playingParagraphID_);
        playingParagraphID_.reset();
        playingWord_.reset();
        if (found != rowOf_.end()) markPlaying(found->second, false);
    }
    playingWord_.reset();
}

void TurnListView::scrollToPlaying() {
    if (!playingParagraphID_) return;
    const auto found = rowOf_.find(*playingParagraphID_);
    if (found == rowOf_.end()) return;
    const int row = found->second;
    const QRect rowRect = table_->rectOfRow(row);
    const QRect visible = table_->visibleRect();
    QRect target;
    // The margin equals the two row margins together. In a view 400 high, a row of 376 still fits
    // with 12 above and below; a row of 377 is tall, and its playing word is followed instead.
    if (rowRect.height() > visible.height() - turnListWordMargin && playingWord_) {
        auto* cell = dynamic_cast<TurnCellView*>(table_->viewForRow(row, true));
        std::optional<QRectF> word;
        if (cell) {
            // The cell takes the row's real size first, since the word's place depends on how the
            // text wraps.
            cell->resize(table_->columnWidth(), rowRect.height() - TurnRowHeights::rowSpacing);
            word = cell->bodyText()->rectOfWord(*playingWord_);
        }
        if (!word) {
            // Without a word to aim at, a row that is partly in view is left where it is.
            if (!rowRect.intersects(visible)) table_->scrollRowToVisible(row);
            return;
        }
        // The word's rectangle is relative to the text, so the row's corner and the text's place
        // in the cell are added. With the row at 1000, the text at 20 and the word at 300, the
        // word lies at 1320 and the target starts at 1296.
        const QPoint origin = rowRect.topLeft() + cell->bodyText()->pos();
        target = word->toAlignedRect().translated(origin).adjusted(0, -turnListWordMargin, 0, turnListWordMargin);
    } else {
        target = rowRect.adjusted(0, -turnListRowMargin, 0, turnListRowMargin);
    }
    if (!visible.contains(target)) table_->scrollRectToVisible(target);
}

bool TurnListView::mayOpenSpeakerMenu(const QToolButton& popUp) {
    const QWidget* window = popUp.window();
    // A button that is its own window has not been placed in one yet.
    if (window == &popUp || !popUp.isVisible() || !window->isActiveWindow()) return false;
    const QWidget* focus = window->focusWidget();
    // With no focus widget the casts give null and the menu may open. Spin boxes are tested too,
    // as they hold the focus for their inner line edit.
    return !(qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
             qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus));
}

}  // namespace auren
