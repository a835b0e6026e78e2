/*
 * Turns a wish to split a paragraph into a request, has resolveSplit judge it, and passes an
 * accepted split on through onSplit. The wish comes from the caret in the open word field or from
 * a word of a row. The field is resolved and acted on in one go; a row's word is resolved once for
 * the offer and again when it is chosen. A refusal becomes a message, and with resolveSplit unset
 * no split is made or offered.
 */
#include <memory>
#include <utility>
#include <variant>

#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"

namespace auren {

bool TurnListRequests::splitFromField() {
    TurnWordEditor& editor = list_.wordEditor();
    // A reference into the editor, not a copy, so what the request needs is copied out before the
    // edit is cancelled below.
    const std::optional<WordEditTarget>& edit = editor.wordEdit();
    WordEditField& field = editor.field();
    if (!edit || !field.isVisible() || edit->words.empty()) return false;
    const QString text = field.text();
    // The caret can stand for a word boundary only while the field still holds exactly the text it
    // opened with and nothing is selected.
    if (text.toStdString() != edit->shown || field.hasSelectedText()) return false;
    const int caret = field.cursorPosition();
    ReviewSplitRequest request;
    // With "so we" in the field, caret 0 splits before the first word and caret 5 after the last;
    // 1 to 4 return false.
    if (caret == 0) {
        request.word = edit->words.front().ref;
        request.after = false;
    } else if (caret == static_cast<int>(text.size())) {
        request.word = edit->words.back().ref;
        request.after = true;
    } else {
        return false;
    }
    request.turnID = edit->turnID ? edit->turnID : turnID(edit->first, edit->paragraphID);
    request.seen = edit->seen;
    request.field = ReviewSplitRequest::Field{edit->words, text.toStdString()};
    if (!resolveSplit) return false;
    const ReviewSplitResolution resolution = resolveSplit(request);
    if (const auto* split = std::get_if<ReviewSplitResolution::Split>(&resolution.value)) {
        const ReviewParagraphSplit accepted = split->split;
        editor.cancel();
        if (onSplit) onSplit(accepted, request);
        return true;
    }
    // A refusal keeps the edit open and still returns true, as the wish was answered. std::get
    // throws if the value is neither Split nor Refused, so a third outcome would need its own
    // branch.
    if (editor.onEditMessage) editor.onEditMessage(std::get<ReviewSplitResolution::Refused>(resolution.value).message);
    return true;
}

std::optional<ReviewSplitRequest> TurnListRequests::splitRequest(int row, std::size_t index) const {
    // Index 0 has no word of the row before it, so a row of four words can be split at 1, 2 or 3.
    // turnIDs is read at the same index and must run parallel to words.
    if (row < 0 || row >= static_cast<int>(list_.paragraphs().size()) || index == 0) return std::nullopt;
    const RowWords words = rowWords(static_cast<std::size_t>(row));
    if (index >= words.words.size()) return std::nullopt;
    return ReviewSplitRequest{
        .word = words.words[index].ref,
        .after = false,
        .turnID = words.turnIDs[index],
        .seen = revision(),
        .field = std::nullopt,
    };
}

std::optional<TurnTableView::SplitOffer> TurnListRequests::splitOffer(int row, const ReviewWord& word,
                                                                      std::size_t index) const {
    std::optional<ReviewSplitRequest> request = splitRequest(row, index);
    // A word other than the one clicked: the rows changed under the menu.
    if (!request || request->word != word.ref || !resolveSplit) return std::nullopt;
    const ReviewSplitResolution resolution = resolveSplit(*request);
    std::optional<std::string> refusal;
    // A refused split is still offered, with its reason attached; an unset refusal means it was
    // accepted.
    if (const auto* refused = std::get_if<ReviewSplitResolution::Refused>(&resolution.value)) {
        refusal = refused->message;
    }
    return TurnTableView::SplitOffer{std::make_shared<const SplitChoice>(std::move(*request)), std::move(refusal)};
}

std::vector<std::optional<ReviewSplitRequest>> TurnListRequests::splitRequests(int row) const {
    std::vector<std::optional<ReviewSplitRequest>> requests;
    if (row < 0 || row >= static_cast<int>(list_.paragraphs().size())) return requests;
    // One entry a word, so positions match word indexes; the first entry is always empty.
    const std::size_t count = rowWords(static_cast<std::size_t>(row)).words.size();
    for (std::size_t index = 0; index < count; ++index) requests.push_back(splitRequest(row, index));
    return requests;
}

void TurnListRequests::splitChosen(const SplitChoice& choice) {
    if (!resolveSplit) return;
    const ReviewSplitRequest request = choice.request;
    // Resolved afresh, because the meeting may have changed since the offer was made.
    const ReviewSplitResolution resolution = resolveSplit(request);
    if (const auto* split = std::get_if<ReviewSplitResolution::Split>(&resolution.value)) {
        if (onSplit) onSplit(split->split, request);
        return;
    }
    if (onSplitRefused) onSplitRefused(std::get<ReviewSplitResolution::Refused>(resolution.value).message);
}

}  // namespace auren
