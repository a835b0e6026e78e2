/*
 * Turns each listed edit's message into one warning line, in list order; an empty list gives no
 * lines.
 */
#include "AurenAppModel/Review/WordEdits/UnsavedWordEdits.hpp"

namespace auren {

std::vector<std::string> UnsavedWordEdits::lines() const {
    std::vector<std::string> lines;
    lines.reserve(edits.size());
    for (const FailedWordEdit& edit : edits) lines.push_back("\u26A0 Not saved: " + edit.message);
    return lines;
}

}  // namespace auren
