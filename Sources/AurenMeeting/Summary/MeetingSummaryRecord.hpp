#pragma once

#include <string>

namespace auren {

// The title-and-summary record of a meeting (summary.json): the transcript it
// was made from and its title. (Only what the meeting list reads so far.)
struct MeetingSummaryRecord {
    std::string transcriptID;
    std::string title;

    bool operator==(const MeetingSummaryRecord&) const = default;
};

}  // namespace auren
