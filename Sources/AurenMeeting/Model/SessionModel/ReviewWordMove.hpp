#pragma once

#include <string>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"

namespace auren {

// How one change of a segment shifts its word positions: the words at
// `replaced` (positions before the change) gave way to the words at
// `replacement` (positions after it). Journaled with every word edit, undo
// and revert, and used to carry speaker labels across the change.
struct ReviewWordMove {
    std::string segmentID;
    HalfOpenRange replaced;
    HalfOpenRange replacement;

    // Where a word of the segment before the change stands after it, and
    // whether it was one of the rewritten words.
    struct Mapped {
        WordRef ref;
        bool replaced = false;

        bool operator==(const Mapped&) const = default;
    };

    // The move that undoes this one.
    ReviewWordMove inverse() const;

    // Words of other segments and words ahead of the change stay where they
    // are; a rewritten word keeps its offset into the replacement but never
    // passes its last word (with an empty replacement, all land on its lower
    // bound); words after the change move by the difference in length.
    Mapped map(const WordRef& ref) const;

    bool operator==(const ReviewWordMove&) const = default;
};

}  // namespace auren
