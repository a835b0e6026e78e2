#pragma once

#include <string>
#include <vector>

#include "AurenAppModel/Review/WordEdits/FailedWordEdit.hpp"

namespace auren {

// The failed word edits the user still has to edit again or dismiss, in the
// order they failed.
struct UnsavedWordEdits {
    std::vector<FailedWordEdit> edits;

    // One footer line an edit: "⚠ Not saved: " and its message.
    std::vector<std::string> lines() const;
    bool empty() const { return edits.empty(); }
};

}  // namespace auren
