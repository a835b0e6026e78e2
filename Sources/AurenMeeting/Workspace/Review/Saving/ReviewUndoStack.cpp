/*
 * Keeps the undo entries in a vector whose back is the top, numbering each pushed change so that
 * an entry taken off can later find its place again.
 */
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoStack.hpp"

#include <cstddef>
#include <utility>

#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoRules.hpp"

namespace auren {

void ReviewUndoStack::push(std::vector<std::string> batches, std::optional<ReviewWordEditUndo> wordEdit) {
    entries_.push_back({nextOrder_, std::move(batches), std::move(wordEdit)});
    ++nextOrder_;
}

std::optional<ReviewUndoEntry> ReviewUndoStack::popNewest() {
    if (entries_.empty()) return std::nullopt;
    ReviewUndoEntry entry = std::move(entries_.back());
    entries_.pop_back();
    return entry;
}

void ReviewUndoStack::restore(ReviewUndoEntry entry) {
    // popNewest leaves nextOrder_ alone, so entry 2, popped and restored after a push of 3, lands
    // below 3.
    const std::size_t place = ReviewUndoRules::restorePlace(entries_, entry.order);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), std::move(entry));
}

}  // namespace auren
