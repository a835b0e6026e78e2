/*
 * Runs one text field laid over a run of words in a table row, from opening it to handing the
 * typed text to callbacks. A press, key or focus change arrives through beginEditing,
 * editClickBegan, editClickEnded, command or endedEditing, and wordEdit_ holds the open edit;
 * while it is empty most entry points do nothing. Both commit and keep copy that state, close the
 * field and only then call out, so a callback that refreshes the list finds no open edit. After a
 * list update, follow replays the word moves made since the edit was last matched and either
 * shifts it or sets it aside.
 */
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <span>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/WordEditRules.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"

namespace auren {

TurnWordEditor::TurnWordEditor(TurnListView& list)
    : list_(list), field_(new WordEditField(list.table().viewport())) {
    field_->onCommand = [this](WordEditField::Command command) { return this->command(command); };
    field_->onEndEditing = [this] { endedEditing(); };
    // Sends a press on the field to the viewport, with its position mapped there and its global
    // position unchanged. sendEvent delivers synchronously, so a copy on the stack is enough.
    field_->forward = [this](QMouseEvent& press, QWidget* viewport) {
        const QPointF point = field_->mapTo(viewport, press.position());
        QMouseEvent copy(press.type(), point, press.globalPosition(), press.button(), press.buttons(),
                         press.modifiers());
        QCoreApplication::sendEvent(viewport, &copy);
    };
}

// The viewport owns the field, so it is not deleted here. The handlers capture this editor and
// must be cleared before it goes.
TurnWordEditor::~TurnWordEditor() {
    // The field outlives the editor by a moment while the table goes.
    field_->onCommand = nullptr;
    field_->onEndEditing = nullptr;
    field_->forward = nullptr;
}

std::string TurnWordEditor::typed() const { return field_->text().toStdString(); }

bool TurnWordEditor::mayEdit() const { return list_.editingWords() && list_.editable() && list_.canEditWords; }

// Lays the words of a paragraph's turns end to end. The three vectors stay equally long: turns of
// 3 and 2 words give turnOf 0, 0, 0, 1, 1, so flat index 3 is the second turn's first word.
TurnWordEditor::Flat TurnWordEditor::flat(const ReviewParagraph& paragraph) const {
    Flat made;
    for (std::size_t k = 0; k < paragraph.turns.size(); ++k) {
        const ProjectedTurn& turn = paragraph.turns[k];
        for (ReviewWord& word : list_.turnWords(turn)) {
            made.words.push_back(std::move(word));
            made.turnOf.push_back(k);
            made.turnIDs.push_back(turn.id);
        }
    }
    return made;
}

// Rows are looked up by paragraph ID because row numbers shift when the list refreshes; -1 means
// the paragraph is not in the list.
int TurnWordEditor::rowOf(const std::string& paragraphID) const {
    const std::vector<ReviewParagraph>& rows = list_.paragraphs();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].id() == paragraphID) return static_cast<int>(row);
    }
    return -1;
}

// Both sides go through the same cleaning, so a difference that cleaning removes does not count as
// an edit. False without an open edit, so it must be asked before close.
bool TurnWordEditor::differs(const std::string& text) const {
    return wordEdit_ && TranscriptWordEdit::cleaned(text) != TranscriptWordEdit::cleaned(wordEdit_->shown);
}

// One text per word, in order, each asked for alone. follow compares these with the stored ones to
// notice a word whose text changed while the field was open.
std::vector<std::string> TurnWordEditor::wordTexts(const std::vector<ReviewWord>& words) const {
    std::vector<std::string> texts;
    texts.reserve(words.size());
    for (const ReviewWord& word : words) {
        std::optional<std::string> alone = editText ? editText({word}) : std::nullopt;
        texts.push_back(alone ? *alone : word.shown);
    }
    return texts;
}

void TurnWordEditor::message(const std::optional<std::string>& text) {
    if (onEditMessage) onEditMessage(text);
}

// Settles any open edit first, then grows the range from the anchor, checks for a refusal and
// opens the field. A bad row or index returns without a message.
void TurnWordEditor::beginEditing(int row, std::size_t from, std::size_t through, bool extend) {
    // Evaluated again after the commit below, since its callback can change the rows.
    const auto rowShown = [&] { return row >= 0 && row < static_cast<int>(list_.paragraphs().size()); };
    if (!mayEdit() || !rowShown()) return;
    Flat words = flat(list_.paragraphs()[static_cast<std::size_t>(row)]);
    if (from >= words.words.size() || through >= words.words.size()) return;
    std::size_t anchor = from;
    const std::string paragraphID = list_.paragraphs()[static_cast<std::size_t>(row)].id();
    const bool widening = extend && wordEdit_ && wordEdit_->paragraphID == paragraphID;
    if (widening) {
        // The anchor stays put while the other end moves: with anchor 4, a Shift-click on 7 asks
        // for 4 to 7 and a later one on 2 asks for 2 to 4. The passed start is then ignored.
        anchor = wordEdit_->anchor;
    } else if (wordEdit_) {
        commit(false, Advance::none);
        // Saving may have refreshed the list under the press.
        if (!mayEdit() || !rowShown() || list_.paragraphs()[static_cast<std::size_t>(row)].id() != paragraphID) return;
        words = flat(list_.paragraphs()[static_cast<std::size_t>(row)]);
        if (from >= words.words.size() || through >= words.words.size()) return;
    }
    extending_ = false;
    if (anchor >= words.words.size()) anchor = from;
    // The range may come back shorter than asked for; stopped then leads to the one-turn message
    // below.
    const WordEditRules::Grown grown = WordEditRules::grow(words.words, words.turnOf, anchor, through);
    std::optional<std::string> refusal;
    // The anchor word is checked before the callback is asked about the whole grown range. The
    // range's last index is inclusive, hence the + 1 for the end iterator.
    if (!words.words[anchor].revertible) {
        refusal = WordEditRules::splitEditMessage;
    } else if (editRefusal) {
        refusal = editRefusal(std::vector<ReviewWord>(words.words.begin() + static_cast<std::ptrdiff_t>(grown.first),
                                                      words.words.begin() + static_cast<std::ptrdiff_t>(grown.last) + 1));
    }
    if (refusal) {
        // A refused widening leaves the open edit as it was, with its typed text and selection.
        if (widening) keepFieldAfterRefusedExtension();
        message(refusal);
        return;
    }
    // Text typed before the widening is read while the edit is still open, because close drops the
    // state differs compares with.
    std::optional<std::string> kept;
    if (widening) {
        const std::string text = typed();
        if (differs(text)) kept = text;
        close();
    }
    // Comes after any close, which clears the message.
    message(grown.stopped ? std::optional<std::string>(WordEditRules::oneTurnMessage) : std::nullopt);
    openField(row, list_.paragraphs()[static_cast<std::size_t>(row)], words, grown.first, grown.last, anchor);
    // Only the field's text is replaced. The target's shown text stays that of the widened words,
    // so a later commit compares against those.
    if (kept && wordEdit_) {
        field_->setText(QString::fromStdString(*kept));
        field_->setCursorPosition(static_cast<int>(field_->text().size()));
    }
}

void TurnWordEditor::openField(int row, const ReviewParagraph& paragraph, const Flat& words, std::size_t first,
                               std::size_t last, std::size_t anchor) {
    const std::vector<ReviewWord> selected(words.words.begin() + static_cast<std::ptrdiff_t>(first),
                                           words.words.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // The opening text comes from the first source that has one: the callback, the text shown in
    // the row, or the words joined with single spaces.
    std::optional<std::string> shown = editText ? editText(selected) : std::nullopt;
    if (!shown) {
        if (TurnTextView* view = textView(row)) {
            if (const std::optional<std::string> text = view->shownText(first, last)) {
                shown = QString::fromStdString(*text).trimmed().toStdString();
            }
        }
    }
    if (!shown) {
        std::string joined;
        for (const ReviewWord& word : selected) joined += (joined.empty() ? "" : " ") + word.text;
        shown = joined;
    }
    const bool wasOpen = wordEdit_.has_value();
    // The revision records how many moves the list had, its words epoch and its run ID, so that
    // follow replays only later moves.
    wordEdit_ = WordEditTarget{
        .paragraphID = paragraph.id(),
        .first = first,
        .last = last,
        .anchor = anchor,
        .words = selected,
        .shown = *shown,
        .seen = ReviewRevision{static_cast<std::int64_t>(list_.wordMoves().size()), list_.wordsEpoch(),
                               list_.runID()},
        .wordTexts = wordTexts(selected),
        .turnID = first < words.turnIDs.size() ? std::optional<std::string>(words.turnIDs[first]) : std::nullopt,
    };
    // A new number tells a check still waiting from endedEditing that its field has been replaced.
    if (!wasOpen) ++fieldsOpened_;
    field_->setText(QString::fromStdString(*shown));  // clears the field's undo history too
    field_->show();
    field_->raise();
    // The frame must be known before the table can scroll to it, and place runs again afterwards
    // because scrolling changes the offset. The scroll leaves 12 pixels free above and below.
    position(row, first, last);
    list_.table().scrollRectToVisible(field_->tableFrame.toRect().adjusted(0, -12, 0, 12));
    place();
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
}

TurnTextView* TurnWordEditor::textView(int row) const {
    TurnTableView& table = list_.table();
    if (row < 0 || row >= table.numberOfRows()) return nullptr;
    auto* cell = dynamic_cast<TurnCellView*>(table.viewForRow(row, true));
    if (!cell) return nullptr;
    const QSize size = table.rectOfRow(row).size();
    // The cell gets its row's size and an active layout before words are measured; otherwise their
    // rectangles could belong to another width.
    if (size.width() > 0 && size.height() > 0 && cell->size() != size) cell->resize(size);
    if (QLayout* layout = cell->layout()) layout->activate();
    return cell->bodyText();
}

void TurnWordEditor::position(int row, std::size_t first, std::size_t last) {
    TurnTextView* view = textView(row);
    if (!view) return;
    const std::optional<QRectF> firstRect = view->rectOfWord(first);
    const std::optional<QRectF> lastRect = view->rectOfWord(last);
    QWidget* cell = list_.table().viewForRow(row, false);
    // When a word or cell cannot be measured, the former frames stay in use.
    if (!firstRect || !lastRect || !cell) return;
    // Adds three offsets to reach table coordinates: a text view at (80, 10) in its cell, a word
    // at (30, 20) in the view and a row at (0, 400) give (110, 430).
    const QPointF origin = QPointF(view->mapTo(cell, QPoint(0, 0))) + firstRect->topLeft() +
                           QPointF(list_.table().rectOfRow(row).topLeft());
    const WordEditRules::Frames frames = WordEditRules::frames(*firstRect, *lastRect, view->width(), origin);
    field_->tableFrame = frames.field;
    field_->wordsFrame = frames.words;
    place();
}

void TurnWordEditor::place() {
    if (!wordEdit_) return;
    // Frames are kept in table coordinates and the field lives in the viewport: a top of 430 with
    // the table scrolled by 400 lands at 30.
    const int offset = list_.table().verticalScrollBar()->value();
    field_->setGeometry(field_->tableFrame.toRect().translated(0, -offset));
    field_->raise();  // above cells made since
}

void TurnWordEditor::keepFieldAfterRefusedExtension() {
    if (!wordEdit_ || !field_->isVisible()) return;
    const std::optional<std::pair<int, int>> selection = selectionBeforeExtension_;
    // Taken out before use, so one press's selection is not restored after a later one.
    selectionBeforeExtension_.reset();
    if (!field_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
    // A start of 2 with length 3 needs at least 5 characters; a selection that no longer fits is
    // dropped.
    if (selection && selection->first + selection->second <= static_cast<int>(field_->text().size())) {
        field_->setSelection(selection->first, selection->second);
    }
}

// A plain press saves the open edit at once. A Shift-press keeps it open, because beginEditing
// needs its anchor.
void TurnWordEditor::editClickBegan(bool extend) {
    if (!wordEdit_) return;
    if (!extend) {
        commit(false, Advance::none);
        return;
    }
    // Holds off the save waiting in endedEditing until beginEditing or editClickEnded clears the
    // flag.
    extending_ = true;
    // The press may already have taken the focus, and the selection with it.
    if (!field_->hasFocus() && field_->selectionAtFocusOut()) {
        selectionBeforeExtension_ = field_->selectionAtFocusOut();
    } else {
        // Without a selection the caret is stored as an empty one: position 4 becomes (4, 0).
        selectionBeforeExtension_ = field_->hasSelectedText()
                                        ? std::pair<int, int>(field_->selectionStart(), field_->selectionLength())
                                        : std::pair<int, int>(field_->cursorPosition(), 0);
    }
}

// beginEditing clears the flag once it accepts the range's indexes. If it is still set here, the
// Shift-press reached no such range and the open edit is saved.
void TurnWordEditor::editClickEnded() {
    if (!extending_) return;
    extending_ = false;
    commit(false, Advance::none);
}

// Returns whether the key was used. Tab and the newline commands are always used while an edit is
// open; the delete commands only if joinFromField takes them.
bool TurnWordEditor::command(WordEditField::Command command) {
    if (!wordEdit_) return false;
    switch (command) {
        case WordEditField::Command::newline:
            // Splitting gets the first chance at Return; the edit is saved only if the callback is
            // unset or declines.
            if (splitFromField && splitFromField()) return true;
            commit(false, Advance::none);
            return true;
        case WordEditField::Command::newlineAddingTerm: commit(true, Advance::none); return true;
        case WordEditField::Command::cancel: cancel(); return true;
        case WordEditField::Command::tab: commit(false, Advance::next); return true;
        case WordEditField::Command::backtab: commit(false, Advance::previous); return true;
        case WordEditField::Command::deleteBackward: return joinFromField && joinFromField(false);
        case WordEditField::Command::deleteForward: return joinFromField && joinFromField(true);
    }
    return false;
}

void TurnWordEditor::endedEditing() {
    // A press moves the focus before the press itself arrives: decide once
    // it has been handled, so that a Shift-press on the table widens the
    // field instead of saving it. A field opened meanwhile is not this one.
    if (!wordEdit_) return;
    const int opened = fieldsOpened_;
    // guard_ is the timer's context, so the check is dropped if the editor is destroyed first.
    QTimer::singleShot(0, &guard_, [this, opened] {
        if (wordEdit_ && fieldsOpened_ == opened && !extending_ && !field_->hasFocus()) {
            commit(false, Advance::none);
        }
    });
}

void TurnWordEditor::commit(bool addTerm, Advance advance) {
    if (!wordEdit_) return;
    // A copy, since close resets the original that the callback and the advance still need.
    const WordEditTarget target = *wordEdit_;
    const std::string text = typed();
    const bool changed = differs(text);
    close();
    // Unchanged text is not sent, but the advance below still happens.
    if (changed && onEditWords) onEditWords(target.words, text, addTerm, target.seen);
    if (advance == Advance::none) return;
    // The callback may have refreshed the rows: look the row up again.
    const int row = rowOf(target.paragraphID);
    if (row < 0) return;
    const std::vector<ReviewParagraph>& rows = list_.paragraphs();
    const std::size_t count = flat(rows[static_cast<std::size_t>(row)]).words.size();
    if (advance == Advance::next) {
        // In a row of 5 words, an edit of 2 to 2 moves on to word 3, while one ending at 4 goes to
        // the next row's first word.
        if (target.last + 1 < count) {
            beginEditing(row, target.last + 1, target.last + 1, false);
        } else if (static_cast<std::size_t>(row) + 1 < rows.size()) {
            beginEditing(row + 1, 0, 0, false);
        }
        return;
    }
    if (target.first > 0) {
        // The row may have shrunk: an edit starting at 6 goes back to word 5 in a row of 10, but
        // to word 3 if only 4 words remain. With a count of 0 the subtraction wraps, and the check
        // below keeps the result unused.
        const std::size_t previous = std::min(target.first, count) - 1;
        if (count > 0) beginEditing(row, previous, previous, false);
    } else if (row > 0) {
        const std::size_t before = flat(rows[static_cast<std::size_t>(row) - 1]).words.size();
        if (before > 0) beginEditing(row - 1, before - 1, before - 1, false);
    }
}

void TurnWordEditor::cancel() {
    if (wordEdit_) close();
}

void TurnWordEditor::close() {
    // Reset before the field is hidden, so that a loss of focus caused by hiding finds no edit to
    // save.
    wordEdit_.reset();
    extending_ = false;
    selectionBeforeExtension_.reset();
    message(std::nullopt);
    // Read before hiding, which takes the focus away. The table gets the focus only if the field
    // had it or no widget did, so focus moved elsewhere is left alone.
    const bool hadFocus = field_->hasFocus() || !QApplication::focusWidget();
    field_->hide();
    if (hadFocus) list_.table().setFocus(Qt::OtherFocusReason);
}

void TurnWordEditor::keep() {
    if (!wordEdit_) return;
    const WordEditTarget target = *wordEdit_;
    const std::string text = typed();
    const bool changed = differs(text);
    close();
    if (!changed) return;
    // Without a keep callback the text goes out as an ordinary edit, with the add-term flag off.
    if (onKeepWordEdit) {
        onKeepWordEdit(target.words, text, target.seen);
    } else if (onEditWords) {
        onEditWords(target.words, text, false, target.seen);
    }
}

// Brings the open edit in line with the updated list. The typed text stays in the field if the
// same words are found again; otherwise the edit is closed or kept.
void TurnWordEditor::follow(const std::function<std::string(const std::string&)>& resolve) {
    if (!wordEdit_) return;
    if (resolve) {
        // The IDs are brought up to date first, because the row lookup and locate below rely on
        // them.
        wordEdit_->paragraphID = resolve(wordEdit_->paragraphID);
        if (wordEdit_->turnID) wordEdit_->turnID = resolve(*wordEdit_->turnID);
    }
    // Under another epoch the moves are not replayed and the edit is not handed on. The typed text
    // goes into the message instead, set after close because close clears it.
    if (wordEdit_->seen.wordsEpoch != list_.wordsEpoch()) {
        const std::string text = typed();
        const bool changed = differs(text);
        close();
        message(std::string(WordEditRules::changedElsewhereMessage) +
                (changed ? TranscriptWordEdit::typedNote(text) : std::string()));
        return;
    }
    if (!mayEdit() || list_.paragraphs().empty()) {
        keep();
        return;
    }
    const int row = rowOf(wordEdit_->paragraphID);
    if (row < 0) {
        keep();
        return;
    }
    const Flat words = flat(list_.paragraphs()[static_cast<std::size_t>(row)]);
    const std::vector<ReviewWordMove>& moves = list_.wordMoves();
    // With 3 moves seen of 5, the last 2 are replayed. The clamp keeps the subspan start inside
    // the list.
    const auto seenMoves = static_cast<std::size_t>(std::clamp<std::int64_t>(
        wordEdit_->seen.moves, 0, static_cast<std::int64_t>(moves.size())));
    std::vector<WordRef> refs;
    for (const ReviewWord& word : wordEdit_->words) refs.push_back(word.ref);
    const ReviewSplitRules::Followed followed =
        ReviewSplitRules::follow(std::move(refs), std::span<const ReviewWordMove>(moves).subspan(seenMoves));
    const std::vector<WordRef> now = WordEditRules::collapsed(followed.refs);
    // A replaced word counts as not found, just like words that locate cannot place; both set the
    // edit aside.
    const std::optional<std::size_t> start =
        followed.replaced ? std::nullopt : WordEditRules::locate(now, words.words, words.turnIDs, wordEdit_->turnID);
    if (!start) {
        keep();
        return;
    }
    const std::vector<ReviewWord> found(words.words.begin() + static_cast<std::ptrdiff_t>(*start),
                                        words.words.begin() + static_cast<std::ptrdiff_t>(*start + now.size()));
    std::vector<std::string> texts = wordTexts(found);
    // The words are in place but read differently now, so the typed text was written against
    // something else and is set aside.
    if (!wordEdit_->wordTexts.empty() && texts != wordEdit_->wordTexts) {
        keep();
        return;
    }
    WordEditTarget& edit = *wordEdit_;
    const std::size_t last = *start + now.size() - 1;
    // The anchor moves with the range: first 5 and anchor 6 with a new start of 2 give 6 + 2 - 5 =
    // 3, then clamped to the range.
    const auto shifted = static_cast<std::int64_t>(edit.anchor) + static_cast<std::int64_t>(*start) -
                         static_cast<std::int64_t>(edit.first);
    edit.anchor = static_cast<std::size_t>(
        std::clamp<std::int64_t>(shifted, static_cast<std::int64_t>(*start), static_cast<std::int64_t>(last)));
    edit.first = *start;
    edit.last = last;
    edit.words = found;
    edit.wordTexts = std::move(texts);
    // Marks these moves as replayed, so the next update does not apply them twice.
    edit.seen.moves = static_cast<std::int64_t>(moves.size());
    edit.turnID = words.turnIDs[*start];
    position(row, edit.first, edit.last);
}

void TurnWordEditor::reposition() {
    if (!wordEdit_ || list_.paragraphs().empty()) return;
    const int row = rowOf(wordEdit_->paragraphID);
    if (row >= 0) position(row, wordEdit_->first, wordEdit_->last);
}

// Searches all rows for the kept words and opens a field there with the typed text. It returns
// false, without replacing an edit already open, unless the same run of words is found and
// accepted.
bool TurnWordEditor::reopen(const Reopening& reopening) {
    if (!mayEdit() || wordEdit_ || reopening.words.empty()) return false;
    WordRef firstRef = reopening.words.front().ref;
    WordRef lastRef = reopening.words.back().ref;
    if (reopening.seen) {
        if (reopening.seen->wordsEpoch != list_.wordsEpoch()) return false;
        const std::vector<ReviewWordMove>& moves = list_.wordMoves();
        if (reopening.seen->moves < static_cast<std::int64_t>(moves.size())) {
            const auto since = static_cast<std::size_t>(std::max<std::int64_t>(reopening.seen->moves, 0));
            // Only the two end words are followed through later moves; both must survive as
            // exactly one reference each.
            const ReviewSplitRules::Followed followed =
                ReviewSplitRules::follow({firstRef, lastRef}, std::span<const ReviewWordMove>(moves).subspan(since));
            if (followed.replaced || followed.refs.size() != 2) return false;
            firstRef = followed.refs[0];
            lastRef = followed.refs[1];
        }
    }
    const std::vector<ReviewParagraph>& rows = list_.paragraphs();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const Flat words = flat(rows[row]);
        const auto inTurn = [&](std::size_t i) { return !reopening.inTurn || words.turnIDs[i] == *reopening.inTurn; };
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < words.words.size() && !first; ++i) {
            if (words.words[i].ref == firstRef && inTurn(i)) first = i;
        }
        if (!first) continue;
        std::optional<std::size_t> last;
        for (std::size_t i = *first; i < words.words.size() && !last; ++i) {
            if (words.words[i].ref == lastRef && inTurn(i)) last = i;
        }
        // The distance between the ends must still match: first 4 and last 6 fit only a kept edit
        // of 3 words.
        if (!last || *last - *first + 1 != reopening.words.size()) continue;
        bool same = true;
        // The ends alone do not prove the words between them, so each shown text is compared too.
        for (std::size_t k = 0; same && k < reopening.words.size(); ++k) {
            same = words.words[*first + k].shown == reopening.words[k].shown;
        }
        if (!same) continue;
        beginEditing(static_cast<int>(row), *first, *last, false);
        // beginEditing can refuse these words, and then no field is open to fill.
        if (!wordEdit_) return false;
        const QString text = QString::fromStdString(reopening.typed);
        // Replaces the opening text, while the target keeps the words' current text as shown, so
        // the restored typing still counts as a change.
        field_->setText(text);
        field_->setCursorPosition(std::clamp(reopening.caret.value_or(static_cast<int>(text.size())), 0,
                                             static_cast<int>(text.size())));
        // Set last, since beginEditing clears or replaces the message.
        message(reopening.message);
        return true;
    }
    return false;
}

}  // namespace auren
