#pragma once

#include <string>
#include <vector>

namespace auren {

// A meeting summary as the exports show it.
struct ExportSummary {
    // The transcript revision the summary was written from; the summary is
    // exported only with that revision.
    std::string transcriptID;
    std::string title;
    std::string summary;
    std::vector<std::string> points;   // key points
    std::vector<std::string> actions;  // action items
    std::string model;                 // the model that wrote it, as shown to the user
    // The title stands as the Markdown export's title when the document has
    // no heading (set when the meeting's name was not chosen by the user).
    bool titleIsHeading = false;

    bool operator==(const ExportSummary&) const = default;
};

}  // namespace auren
