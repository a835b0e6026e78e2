#pragma once

#include <string>

namespace auren {

// One line of a meeting as the summary model sees it, in meeting order: the
// name or label of who spoke and what was said.
struct MeetingSummaryLine {
    std::string speaker;
    std::string text;

    bool operator==(const MeetingSummaryLine&) const = default;
};

}  // namespace auren
