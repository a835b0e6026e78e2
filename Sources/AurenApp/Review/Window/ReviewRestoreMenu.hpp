#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"

class QMenu;
class QWidget;

namespace auren {

// The menu of deleted words a review can bring back: one item a group, in
// the given order, titled with its start and its text (cut to 39
// characters and "…" past 40), its segment ID as the item's data.
struct ReviewRestoreMenu {
    static constexpr int longestShownText = 40;

    // The menu, owned by the caller; `chosen` gets the item's segment ID.
    static QMenu* make(const std::vector<ReviewDeletedWords>& groups, std::function<void(const std::string&)> chosen,
                       QWidget* parent = nullptr);
    // An item's title.
    static std::string itemTitle(const ReviewDeletedWords& group);
};

}  // namespace auren
