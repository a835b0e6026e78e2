#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"

namespace auren {

// The live transcript as a session's event journal tells it: the phrases
// each track finalized ("transcriptFinalized") and, per track, the earliest
// time from which its live recognition reported being behind
// ("transcriptionBehind"). A plain value; building it reads no file.
struct JournalTranscript {
    // Per track, its phrases in journal order.
    std::map<std::string, std::vector<TranscriptSegment>> segments{};
    // Per track, seconds from the session start.
    std::map<std::string, double> behindFrom{};
    // The phrases kept, over all tracks.
    std::int64_t count = 0;

    JournalTranscript() = default;

    // One pass over `events`, oldest first. A phrase needs a track and a
    // finite start no later than its finite end; one repeating an earlier
    // phrase's track, times and text is passed over. Its text is empty when
    // absent, its words none when absent or unreadable. Segment ids are
    // unique over all tracks: a missing or repeated "segmentID" gets a fresh
    // UUID. Other events are ignored.
    explicit JournalTranscript(const std::vector<ArchiveEvent>& events);

    bool operator==(const JournalTranscript&) const = default;
};

}  // namespace auren
