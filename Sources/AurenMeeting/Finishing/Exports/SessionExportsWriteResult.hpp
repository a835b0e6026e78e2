#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

namespace auren {

// What a write of a meeting's export files did: the files written and the
// copies kept of hand-edited ones (both in the order md, json, txt), the
// diagnostics of the snapshot rendered, and whether a summary was included.
struct ExportWriteResult {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> movedAside;
    std::optional<SpeakerSnapshotDiagnostics> diagnostics;
    bool includesSummary = false;

    ExportWriteResult(std::vector<std::filesystem::path> written, std::vector<std::filesystem::path> movedAside,
                      std::optional<SpeakerSnapshotDiagnostics> diagnostics)
        : written(std::move(written)), movedAside(std::move(movedAside)), diagnostics(std::move(diagnostics)) {}

    bool operator==(const ExportWriteResult&) const = default;
};

}  // namespace auren
