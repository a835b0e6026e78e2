#pragma once

#include <string>
#include <variant>

#include "AurenCore/Speakers/WordRef.hpp"

namespace auren {

// What a click that splits a paragraph asks for.
namespace ReviewParagraphSplitCases {
// Split the turn `turnID` at the word `at` (the word starts the new turn).
struct SplitTurn {
    std::string turnID;
    WordRef at;
    bool operator==(const SplitTurn&) const = default;
};
// Start a new paragraph at the turn `turnID`.
struct BreakBefore {
    std::string turnID;
    bool operator==(const BreakBefore&) const = default;
};
}  // namespace ReviewParagraphSplitCases

using ReviewParagraphSplit = std::variant<ReviewParagraphSplitCases::SplitTurn, ReviewParagraphSplitCases::BreakBefore>;

}  // namespace auren
