#pragma once

#include <optional>
#include <string>

namespace auren {

class ReviewWindow;

// The main window's commands on the review embedded in its Meetings
// section: Hide Speakers, Show Short Interjections and Restore Deleted
// Words…, validated as the review's own menu items are. Without a review
// every item is disabled and a command does nothing. Main thread only.
namespace MainWindowReviewCommands {

enum class Command { toggleSpeakers, toggleShortInterjections, restoreDeletedWords };

struct ItemState {
    bool enabled = false;
    // The review's title of the item (the speakers item follows the pane).
    std::optional<std::string> title;
    std::optional<bool> checked;
    bool operator==(const ItemState&) const = default;
};

ItemState validate(ReviewWindow* review, Command command);
void perform(ReviewWindow* review, Command command);

}  // namespace MainWindowReviewCommands

}  // namespace auren
