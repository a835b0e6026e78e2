/*
 * Settles which single state a meeting is listed under, from its manifest's status text and its
 * recorder's liveness.
 */
#include "AurenMeeting/Finishing/Summary/SessionState.hpp"

#include "AurenCore/Session/ArchiveStatus.hpp"

namespace auren {

SessionState sessionStateOf(const std::string& manifestStatus, RecorderLiveness liveness) {
    if (manifestStatus == ArchiveStatus::recording || manifestStatus == ArchiveStatus::processing) {
        switch (liveness) {
            case RecorderLiveness::capturing: return SessionState::recording;
            case RecorderLiveness::processing:
            case RecorderLiveness::maintenance: return SessionState::processing;
            case RecorderLiveness::exited:
            case RecorderLiveness::dead: return SessionState::interrupted;
        }
    }
    // Liveness plays no part here: a manifest that says "complete" stays complete even with a
    // capturing recorder.
    return fromRawValue<SessionState>(manifestStatus).value_or(SessionState::incomplete);
}

}  // namespace auren
