/*
 * Turns a delete key in the word field, a menu item or an accessibility action into a join
 * request, and finds the right row again once the window has changed the rows. Offers and choices
 * both go through resolveJoin: once to decide what to offer, and again when the offer is chosen,
 * since the rows may have changed in between. Rows are looked up anew through rowWords() and
 * rowOf() instead of being cached, and requests carry a revision saying which state they were made
 * for. The constructor hooks the object into the list's table and word editor, and the destructor
 * takes those hooks out.
 */
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>

#include <memory>
#include <utility>
#include <variant>

#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"

namespace auren {

namespace {

// Whether a widget takes typed text: an editable line or text field.
bool turnJoiningTakesTyping(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    // A spin box is the focus proxy of its inner line edit, so the box itself is the focused
    // widget and needs its own test.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    return false;
}

}  // namespace

// The hooks capture this object, so they must not outlive it. A null choice is ignored.
TurnListRequests::TurnListRequests(TurnListView& list) : list_(list) {
    TurnTableView& table = list_.table();
    table.joinOffer = [this](int row, std::size_t index) { return joinOffer(row, index); };
    table.splitOffer = [this](int row, const ReviewWord& word, std::size_t index) {
        return splitOffer(row, word, index);
    };
    table.onJoinChosen = [this](const std::shared_ptr<const JoinChoice>& choice) {
        if (choice) joinChosen(*choice);
    };
    table.onSplitChosen = [this](const std::shared_ptr<const SplitChoice>& choice) {
        if (choice) splitChosen(*choice);
    };
    TurnWordEditor& editor = list_.wordEditor();
    editor.joinFromField = [this](bool forward) { return joinFromField(forward); };
    editor.splitFromField = [this] { return splitFromField(); };
}

// Needs the list's table and word editor to be still alive, so the list must destroy this object
// before them.
TurnListRequests::~TurnListRequests() {
    TurnTableView& table = list_.table();
    table.joinOffer = nullptr;
    table.splitOffer = nullptr;
    table.onJoinChosen = nullptr;
    table.onSplitChosen = nullptr;
    TurnWordEditor& editor = list_.wordEditor();
    editor.joinFromField = nullptr;
    editor.splitFromField = nullptr;
}

// Combines the number of word moves, the words' epoch and the run ID; a change in one of them
// gives a different revision.
ReviewRevision TurnListRequests::revision() const {
    return ReviewRevision{static_cast<std::int64_t>(list_.wordMoves().size()), list_.wordsEpoch(), list_.runID()};
}

// Flattens the row's turns into two lists of equal length. With turns of 3 and 2 words, index 3 is
// the second turn's first word, and turnIDs[3] names that turn.
TurnListRequests::RowWords TurnListRequests::rowWords(std::size_t row) const {
    RowWords made;
    for (const ProjectedTurn& turn : list_.paragraphs()[row].turns) {
        for (ReviewWord& word : list_.turnWords(turn)) {
            made.words.push_back(std::move(word));
            made.turnIDs.push_back(turn.id);
        }
    }
    return made;
}

int TurnListRequests::rowOf(const std::string& paragraphID) const {
    const std::vector<ReviewParagraph>& rows = list_.paragraphs();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].id() == paragraphID) return static_cast<int>(row);
    }
    return -1;
}

// Gives none when the row is gone or now has too few words, so an outdated index is never read out
// of range.
std::optional<std::string> TurnListRequests::turnID(std::size_t index, const std::string& paragraphID) const {
    const int row = rowOf(paragraphID);
    if (row < 0) return std::nullopt;
    const RowWords words = rowWords(static_cast<std::size_t>(row));
    if (index >= words.turnIDs.size()) return std::nullopt;
    return words.turnIDs[index];
}

// Each false leaves the key its ordinary meaning; true means it was used up, even if the join was
// refused.
bool TurnListRequests::joinFromField(bool forward) {
    TurnWordEditor& editor = list_.wordEditor();
    const std::optional<WordEditTarget>& edit = editor.wordEdit();
    WordEditField& field = editor.field();
    if (!edit || !field.isVisible() || edit->words.empty()) return false;
    const int row = rowOf(edit->paragraphID);
    if (row < 0) return false;
    // A changed text or a selection means the key is meant for editing, so no join is tried.
    if (field.text().toStdString() != edit->shown || field.hasSelectedText()) return false;
    const int caret = field.cursorPosition();
    if (caret != (forward ? static_cast<int>(field.text().size()) : 0)) return false;
    const std::size_t count = rowWords(static_cast<std::size_t>(row)).words.size();
    // The field must also reach the row's edge. In a row of 5 words, Delete needs the edit's last
    // index to be 4, and Backspace needs its first to be 0.
    if (forward ? edit->last + 1 != count : edit->first != 0) return false;
    ReviewJoinRequest request{
        .paragraphID = edit->paragraphID,
        .forward = forward,
        .word = forward ? edit->words.back().ref : edit->words.front().ref,
        .turnID = edit->turnID ? edit->turnID : turnID(edit->first, edit->paragraphID),
        .seen = edit->seen,
        .fromField = true,
    };
    if (!resolveJoin) return false;
    const ReviewJoinResolution resolution = resolveJoin(request);
    if (const auto* join = std::get_if<ReviewJoinResolution::Join>(&resolution.value)) {
        // Closes the field before the window changes the rows. Cancelling loses nothing, as the
        // text was found unchanged above. Read nothing through `edit` after this; the request has
        // its own copies.
        const ReviewParagraphJoin accepted = join->join;
        editor.cancel();
        if (onJoin) onJoin(accepted, request);
        return true;
    }
    // Here "nothing to join" is reported like a refusal, whereas joinOffer() makes no offer for
    // it.
    const std::string message = std::holds_alternative<ReviewJoinResolution::Refused>(resolution.value)
                                    ? std::get<ReviewJoinResolution::Refused>(resolution.value).message
                                    : std::get<ReviewJoinResolution::Nothing>(resolution.value).message;
    if (editor.onEditMessage) editor.onEditMessage(message);
    return true;
}

std::optional<ReviewJoinRequest> TurnListRequests::joinRequest(int row) const {
    if (row < 0 || row >= static_cast<int>(list_.paragraphs().size())) return std::nullopt;
    const RowWords words = rowWords(static_cast<std::size_t>(row));
    if (words.words.empty()) return std::nullopt;
    return ReviewJoinRequest{
        .paragraphID = list_.paragraphs()[static_cast<std::size_t>(row)].id(),
        .forward = false,
        .word = words.words.front().ref,
        .turnID = words.turnIDs.front(),
        .seen = revision(),
        .fromField = false,
    };
}

// Only the first word can join with what comes before it. A refused join still gives an offer,
// with the refusal attached.
std::optional<TurnTableView::JoinOffer> TurnListRequests::joinOffer(int row, std::size_t index) const {
    if (index != 0 || !resolveJoin) return std::nullopt;
    std::optional<ReviewJoinRequest> request = joinRequest(row);
    if (!request) return std::nullopt;
    const ReviewJoinResolution resolution = resolveJoin(*request);
    if (std::holds_alternative<ReviewJoinResolution::Nothing>(resolution.value)) return std::nullopt;
    std::optional<std::string> refusal;
    if (const auto* refused = std::get_if<ReviewJoinResolution::Refused>(&resolution.value)) {
        refusal = refused->message;
    }
    return TurnTableView::JoinOffer{std::make_shared<const JoinChoice>(std::move(*request)), std::move(refusal)};
}

void TurnListRequests::joinChosen(const JoinChoice& choice) {
    if (!resolveJoin) return;
    // A copy, so the request stays valid even if a callback releases the choice.
    const ReviewJoinRequest request = choice.request;
    const ReviewJoinResolution resolution = resolveJoin(request);
    if (const auto* join = std::get_if<ReviewJoinResolution::Join>(&resolution.value)) {
        if (onJoin) onJoin(join->join, request);
        return;
    }
    const std::string message = std::holds_alternative<ReviewJoinResolution::Refused>(resolution.value)
                                    ? std::get<ReviewJoinResolution::Refused>(resolution.value).message
                                    : std::get<ReviewJoinResolution::Nothing>(resolution.value).message;
    if (onJoinRefused) onJoinRefused(message);
}

// The hooks hold QPointers, which turn null when the list or cell is destroyed. They look the
// cell's row up when called, so a cell that now shows another row offers that row's choices.
void TurnListRequests::wireCell(TurnCellView* cell) {
    QPointer<TurnListView> list(&list_);
    QPointer<TurnCellView> made(cell);
    TurnTextView* text = cell->bodyText();
    // A refused join is still offered to accessibility users: choosing it
    // reports the refusal.
    text->joinChoice = [list, made]() -> std::shared_ptr<const JoinChoice> {
        if (!list || !made || list->editingWords()) return nullptr;
        const std::optional<TurnTableView::JoinOffer> offer =
            list->requests().joinOffer(list->table().rowOfView(made), 0);
        return offer ? offer->choice : nullptr;
    };
    text->onJoinChosen = [list](const std::shared_ptr<const JoinChoice>& choice) {
        if (list && choice) list->requests().joinChosen(*choice);
    };
    text->splitChoices = [list, made] {
        std::vector<std::shared_ptr<const SplitChoice>> choices;
        if (!list || !made || list->editingWords()) return choices;
        for (std::optional<ReviewSplitRequest>& request : list->requests().splitRequests(list->table().rowOfView(made))) {
            // Null entries keep the positions aligned with the row's words: the first word has no
            // split, so word 2 is still found at index 2.
            choices.push_back(request ? std::make_shared<const SplitChoice>(std::move(*request)) : nullptr);
        }
        return choices;
    };
    text->onSplitChosen = [list](const std::shared_ptr<const SplitChoice>& choice) {
        if (list && choice) list->requests().splitChosen(*choice);
    };
}

bool TurnListRequests::typingElsewhere() const {
    if (list_.wordEditor().wordEdit()) return true;
    // focusWidget() also names the focus child of an inactive window, so a text field there still
    // counts as typing.
    const QWidget* focused = list_.window() ? list_.window()->focusWidget() : nullptr;
    return focused && turnJoiningTakesTyping(focused);
}

bool TurnListRequests::reopenField(const WordRef& at, bool atEnd, const std::string& message,
                                   const std::optional<std::string>& inTurn) {
    TurnWordEditor& editor = list_.wordEditor();
    if (!list_.editingWords() || !list_.editable() || !list_.canEditWords || editor.wordEdit()) return false;
    const std::size_t rows = list_.paragraphs().size();
    for (std::size_t row = 0; row < rows; ++row) {
        const RowWords words = rowWords(row);
        for (std::size_t i = 0; i < words.words.size(); ++i) {
            // Without `inTurn` the first match in row order wins; with it, the same word in
            // another turn is passed over.
            if (words.words[i].ref != at || (inTurn && words.turnIDs[i] != *inTurn)) continue;
            editor.beginEditing(static_cast<int>(row), i, i, false);
            // The editor may decline to open, which shows only in wordEdit() staying empty.
            if (!editor.wordEdit()) return false;
            WordEditField& field = editor.field();
            // With no selection and the caret at an edge, the same delete key can try the join
            // again at once.
            field.deselect();
            field.setCursorPosition(atEnd ? static_cast<int>(field.text().size()) : 0);
            if (editor.onEditMessage) editor.onEditMessage(message);
            return true;
        }
    }
    return false;
}

// Does nothing while the user is typing, so the focus is not pulled away. `turnID` takes
// precedence over `splitOf`.
bool TurnListRequests::focusSpeaker(const WordRef& startingAt, const std::optional<std::string>& turnID,
                                    const std::optional<std::string>& splitOf) {
    if (typingElsewhere()) return false;
    const std::vector<ReviewParagraph>& paragraphs = list_.paragraphs();
    std::optional<std::size_t> chosen;
    std::optional<std::size_t> first;
    for (std::size_t row = 0; row < paragraphs.size() && !chosen; ++row) {
        const RowWords words = rowWords(row);
        if (words.words.empty() || words.words.front().ref != startingAt) continue;
        const std::string& id = paragraphs[row].id();
        if (turnID) {
            if (id == *turnID) chosen = row;
        } else if (splitOf) {
            // A starts-with test: "a" matches "a/1" but neither "a" itself nor "ab/1".
            if (id.rfind(*splitOf + "/", 0) == 0) chosen = row;
        } else if (!first) {
            first = row;
        }
    }
    // The first row starting with the word is used only when no ID was given; an ID that matches
    // no row fails instead of opening another speaker's menu.
    if (!turnID && !splitOf) chosen = first;
    if (!chosen) return false;
    list_.select(paragraphs[*chosen].turnIDs(), true);
    auto* cell = dynamic_cast<TurnCellView*>(list_.table().viewForRow(static_cast<int>(*chosen), true));
    // The row stays selected even when this returns false.
    if (!cell) return false;
    QToolButton* popUp = cell->speakerPopUp();
    if (list_.isVisible()) popUp->setFocus(Qt::OtherFocusReason);
    if (list_.openSpeakerMenu) list_.openSpeakerMenu(popUp);
    return true;
}

}  // namespace auren
