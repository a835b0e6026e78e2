#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// One track's volatile text: the recogniser's not yet settled segments now
// shown, and the entries that a final segment replaced, which stay visible
// until that final segment has been journaled (or given up). Kept inside a
// live speech track's locked state; it has no lock of its own.
//
// Two segments overlap here when a.start < b.end and b.start < a.end, or when
// their starts are equal (so a segment without length at an entry's start
// still replaces it); touching is not overlapping.
struct VolatileText {
    struct Entry {
        std::int64_t session = 0;  // the number of the speech session, within the track, that produced it
        TranscriptSegment segment{};

        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries{};                            // ascending segment start
    std::map<std::string, std::vector<Entry>> confirmed{};  // final segment id -> entries it replaced

    // All entries and all confirmed entries, by segment start (stable).
    std::vector<TranscriptSegment> segments() const;

    // A new or revised volatile segment of speech session `session`: it
    // replaces every entry it overlaps. True when `entries` changed.
    bool addVolatile(const TranscriptSegment& segment, std::int64_t session);

    // A final segment arrived: the entries it overlaps move, in order, to
    // confirmed[its id]. Nothing changes when it overlaps none.
    void final(const TranscriptSegment& segment);

    // The final segment `id` was journaled or given up: its confirmed entries
    // go. True when there were any.
    bool journaled(const std::string& id);

    // Speech session `session` ended: its entries go (confirmed entries stay).
    // True when any went.
    bool endSession(std::int64_t session);

    bool operator==(const VolatileText&) const = default;

private:
    void removeOverlapping(const TranscriptSegment& segment);
};

}  // namespace auren
