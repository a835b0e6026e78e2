#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoEntry.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditUndo.hpp"

namespace auren {

// A review's undo stack: the saved changes the window may take back, newest
// on top, each under the order it was put there in. On the review's main
// executor.
class ReviewUndoStack {
public:
    // Oldest first, newest last.
    const std::vector<ReviewUndoEntry>& entries() const noexcept { return entries_; }
    bool empty() const noexcept { return entries_.empty(); }
    // The order the next pushed entry gets.
    std::int64_t nextOrder() const noexcept { return nextOrder_; }

    // Puts a saved change on top under the next order.
    void push(std::vector<std::string> batches, std::optional<ReviewWordEditUndo> wordEdit);
    // Puts the entry on top as it is, its order kept.
    void pushEntry(ReviewUndoEntry entry) { entries_.push_back(std::move(entry)); }
    // Takes the newest entry off; none when there is none.
    std::optional<ReviewUndoEntry> popNewest();
    // Puts an entry taken off back in its place by order
    // (ReviewUndoRules::restorePlace).
    void restore(ReviewUndoEntry entry);
    // The entries from now on; the next order is kept.
    void replace(std::vector<ReviewUndoEntry> entries) { entries_ = std::move(entries); }
    void clear() { entries_.clear(); }

private:
    std::vector<ReviewUndoEntry> entries_;
    std::int64_t nextOrder_ = 0;
};

}  // namespace auren
