#pragma once

#include <optional>
#include <utility>

#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

namespace auren {

// What a saved or undone speaker change comes to: the meeting as reloaded
// after it, whether voice samples learned from the meeting's labels must be
// refreshed, and what is doubtful in the meeting's speaker files.
struct SpeakerEditResult {
    SpeakerSessionSnapshot snapshot;
    bool needsSampleRefresh = false;
    SpeakerSnapshotDiagnostics diagnostics;

    // Without diagnostics, the snapshot's own.
    SpeakerEditResult(SpeakerSessionSnapshot reloaded, bool refresh,
                      std::optional<SpeakerSnapshotDiagnostics> doubts = std::nullopt)
        : snapshot(std::move(reloaded)),
          needsSampleRefresh(refresh),
          diagnostics(doubts ? std::move(*doubts) : snapshot.diagnostics()) {}
};

}  // namespace auren
