#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/MainWindow/MeetingContent/LiveTextRange.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

namespace auren {

// One finalized phrase of the live transcript that can be corrected or
// given a speaker name: where its text lies in the shown text, the live
// correction prefilled for it (its segment, track, word span, times and the
// text as shown) and the speaker name its run carries. Phrases are known by
// their segment and word span, never by the hint's id.
struct LiveEditTarget {
    LiveTextRange range;
    LiveHint hint;
    std::optional<std::string> speakerName;

    // "segmentID#firstWord-endWord", the phrase's identity across renders.
    std::string key() const;

    // The one phrase `range` touches: for a selection, those it overlaps by
    // at least one unit; for a caret, the one whose text holds the caret's
    // position (its end excluded). None when no phrase or several do.
    static const LiveEditTarget* only(LiveTextRange range, const std::vector<LiveEditTarget>& targets);

    bool operator==(const LiveEditTarget&) const = default;
};

}  // namespace auren
