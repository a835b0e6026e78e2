#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

// The open in-place word edit of the turn list. Words are addressed by their
// index in the row's flat word list (the words of all its turns, in order).
struct WordEditTarget {
    std::string paragraphID;  // the row's paragraph
    std::size_t first = 0;    // first and last edited word, both included
    std::size_t last = 0;
    std::size_t anchor = 0;   // the word a Shift-click widens from
    std::vector<ReviewWord> words;
    std::string shown;  // the text the field opened with
    ReviewRevision seen;
    // For each edited word, its edit text alone (or its shown text).
    std::vector<std::string> wordTexts;
    std::optional<std::string> turnID;  // the turn of the first edited word

    bool operator==(const WordEditTarget&) const = default;
};

}  // namespace auren
