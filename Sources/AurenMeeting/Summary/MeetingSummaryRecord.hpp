#pragma once

#include <string>
#include <vector>

namespace auren {

// The title-and-summary record of a meeting (summary.json): the transcript it
// was made from, its title, summary, key points and action items. (Only what
// the meeting list reads so far.)
struct MeetingSummaryRecord {
    std::string transcriptID;
    std::string title;
    std::string summary{};
    std::vector<std::string> points{};
    std::vector<std::string> actions{};

    bool operator==(const MeetingSummaryRecord&) const = default;
};

}  // namespace auren
