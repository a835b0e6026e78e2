#pragma once

#include <cstdint>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

namespace auren::LiveHints {

// What applying a meeting's live text corrections to its final transcript
// did. Each count counts corrections of the same words (grouped), not hints.
struct TextOutcome {
    Transcript transcript;  // the corrected one; the given one (same id) when nothing was applied
    std::int64_t applied = 0;         // changed the text or only its fix marks
    std::int64_t alreadyApplied = 0;  // shown and already marked: nothing changed
    std::int64_t unmatched = 0;       // not found, refused, or changing nothing

    bool operator==(const TextOutcome&) const = default;
};

// The transcript with the text corrections among `hints` (file order)
// applied: each group of corrections of the same live words is found again
// by its heard texts, or by its corrected text when the transcript already
// shows it, and becomes (or is marked as) a `liveCorrection` fix that keeps
// what was heard. Words under a review edit or revert never change. When
// anything was applied the result is a new revision: a new id, created
// `now`, live-corrected from the revision before any live correction. Pure.
TextOutcome applyingText(const std::vector<LiveHint>& hints, const Transcript& transcript, Date now);

}  // namespace auren::LiveHints
