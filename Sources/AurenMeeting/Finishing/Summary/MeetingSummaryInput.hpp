#pragma once

#include <string>
#include <vector>

#include "AurenMeeting/Finishing/Summary/MeetingSummaryLine.hpp"

namespace auren {

// What one summary run summarises: the meeting's lines in order, its
// language identifier ("fr-CA", which decides the language the model writes
// in), its length in seconds and the names of the people known to be in it.
struct MeetingSummaryInput {
    std::vector<MeetingSummaryLine> lines;
    std::string language;
    double durationSeconds = 0;
    std::vector<std::string> people;

    bool operator==(const MeetingSummaryInput&) const = default;
};

}  // namespace auren
