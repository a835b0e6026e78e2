#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditUndo.hpp"

namespace auren {

// One saved change of the review that can be undone; the review keeps them
// on its undo stack, newest last.
struct ReviewUndoEntry {
    std::int64_t order = 0;  // the review's undo counter when the entry was pushed: orders grow along the stack
    std::vector<std::string> batches{};        // the speaker-edit batches the change saved
    std::optional<ReviewWordEditUndo> wordEdit{};  // present when the change was a word edit

    bool operator==(const ReviewUndoEntry&) const = default;
};

}  // namespace auren
