#pragma once

#include <optional>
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
    std::string model{};                     // the model that wrote it
    std::optional<std::string> namesDigest{};  // of the speaker names the summariser was shown

    bool operator==(const MeetingSummaryRecord&) const = default;
};

}  // namespace auren
