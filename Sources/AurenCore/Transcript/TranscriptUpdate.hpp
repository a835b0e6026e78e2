#pragma once

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// One delivery of a speech engine: a segment as recognised so far. A final
// update is not changed again; a volatile one is replaced by a later update.
// Passed in memory only.
struct TranscriptUpdate {
    TranscriptSegment segment{};
    bool isFinal = false;
};

}  // namespace auren
