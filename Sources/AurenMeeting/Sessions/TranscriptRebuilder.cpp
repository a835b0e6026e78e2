/*
 * Puts rebuilt transcript segments in time order and replaces repeated ids; both functions take
 * the list by value and return the changed copy.
 */
#include "AurenMeeting/Sessions/TranscriptRebuilder.hpp"

#include <set>
#include <string>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"

namespace auren::TranscriptRebuilder {

std::vector<TranscriptSegment> ordered(std::vector<TranscriptSegment> segments) {
    return TranscriptCoverage::inTimeOrder(std::move(segments));
}

std::vector<TranscriptSegment> uniqueIDs(std::vector<TranscriptSegment> segments) {
    std::set<std::string> seen;
    // Ids a, a, b become a, a new UUID, b; the loop tests the new id as well.
    for (auto& segment : segments) {
        while (seen.contains(segment.id)) segment.id = newUUIDString();
        seen.insert(segment.id);
    }
    return segments;
}

}  // namespace auren::TranscriptRebuilder
