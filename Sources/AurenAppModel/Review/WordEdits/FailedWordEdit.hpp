#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdits.hpp"

namespace auren {

// A word edit of the review that could not be saved.
struct FailedWordEdit {
    std::vector<ReviewWord> words;  // the words the edit covered
    std::string text;               // what the user typed; empty for a restore
    ReviewRevision seen;            // what the text was typed against
    std::string message;            // why it was not saved, a sentence
    std::optional<std::string> restoring{};  // the segment of a restore of deleted words

    bool operator==(const FailedWordEdit&) const = default;
};

// The typed edit the session takes at close: the words' references, the
// text as typed, what it was typed against and the words' shown texts.
inline ReviewWordEdits::TypedEdit handedTypedEdit(const std::vector<ReviewWord>& words, std::string text,
                                                  ReviewRevision seen) {
    ReviewWordEdits::TypedEdit edit{.words = {}, .text = std::move(text), .seen = std::move(seen)};
    std::vector<std::string> expected;
    for (const ReviewWord& word : words) {
        edit.words.push_back(word.ref);
        expected.push_back(word.shown);
    }
    edit.expected = std::move(expected);
    return edit;
}

}  // namespace auren
