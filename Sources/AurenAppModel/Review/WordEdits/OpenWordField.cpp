/*
 * Compares the typed and the shown text in cleaned form to decide whether there is an edit, yet
 * hands on the typed text uncleaned.
 */
#include "AurenAppModel/Review/WordEdits/OpenWordField.hpp"

#include <utility>

#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

std::optional<TypedWordEdit> openFieldEdit(std::vector<ReviewWord> words, const std::string& shown, std::string typed,
                                           ReviewRevision seen) {
    if (TranscriptWordEdit::cleaned(typed) == TranscriptWordEdit::cleaned(shown)) return std::nullopt;
    return TypedWordEdit{std::move(words), std::move(typed), std::move(seen)};
}

}  // namespace auren
