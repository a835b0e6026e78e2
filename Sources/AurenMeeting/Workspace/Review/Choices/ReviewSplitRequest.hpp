#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

// A request to split a turn at a word, as the turn list hands it to the
// review window.
struct ReviewSplitRequest {
    // What the open word field held when a key in it asked for the split.
    struct Field {
        std::vector<ReviewWord> words;  // the words the field edits
        std::string text;               // the field's text
        bool operator==(const Field&) const = default;
    };

    WordRef word;
    bool after = false;  // false: the second part starts with `word`; true: it starts after it
    std::optional<std::string> turnID;  // the turn holding `word`
    ReviewRevision seen;                // the words shown when it was asked
    std::optional<Field> field;         // none for menus and accessibility actions

    bool operator==(const ReviewSplitRequest&) const = default;
};

}  // namespace auren
