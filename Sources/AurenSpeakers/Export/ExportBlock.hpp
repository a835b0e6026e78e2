#pragma once

#include <string>
#include <vector>

namespace auren {

// One paragraph of one speaker: consecutive turns with one group key.
struct ExportBlock {
    std::string speakerLabel;  // of the first turn
    double start = 0;          // of the first turn, as stored (NaN stays NaN)
    std::vector<std::string> turnIDs;
    std::string text;  // the turns' texts joined with one space
    std::vector<std::string> overlapWith;  // labels of other speakers heard, once each, in speaker order

    bool operator==(const ExportBlock&) const = default;
};

}  // namespace auren
