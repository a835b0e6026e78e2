#pragma once

#include <string>

#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

namespace auren {

// One export format rendered without writing: its bytes and the diagnostics
// of the snapshot it was rendered from.
struct RenderedExport {
    std::string data;
    SpeakerSnapshotDiagnostics diagnostics;

    bool operator==(const RenderedExport&) const = default;
};

}  // namespace auren
