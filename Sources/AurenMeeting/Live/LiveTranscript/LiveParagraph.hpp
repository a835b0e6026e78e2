#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveTranscript/LiveRun.hpp"

namespace auren {

// One paragraph of the live display: runs of one track and one typed speaker
// name, close together in time.
struct LiveParagraph {
    std::string track;
    double start = 0;  // the start of its first run
    std::optional<std::string> speakerName{};
    std::vector<LiveRun> runs{};

    // Every run is final (a paragraph without runs counts as final).
    bool isFinal() const {
        return std::all_of(runs.begin(), runs.end(), [](const LiveRun& run) { return run.isFinal; });
    }

    bool operator==(const LiveParagraph&) const = default;
};

}  // namespace auren
