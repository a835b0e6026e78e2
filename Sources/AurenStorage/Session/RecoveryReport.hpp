#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// What the inspection of an interrupted session found. Chunk lists hold
// paths relative to the session folder.
struct RecoveryReport {
    std::optional<SessionManifest> manifest{};   // when it was read and passed the checks
    std::optional<std::string> manifestError{};  // why it could not be used
    std::vector<ArchiveEvent> events{};
    bool tornFinalJournalLine = false;
    std::int64_t unreadableEventLines = 0;
    std::vector<std::string> missingChunks{};
    std::vector<std::string> corruptChunks{};
    std::vector<std::string> unindexedChunks{};
    std::vector<std::string> unrecoveredChunks{};

    // A manifest problem, a torn journal or any chunk finding; skipped
    // journal lines alone do not count.
    bool needsAttention() const noexcept {
        return manifestError.has_value() || tornFinalJournalLine || !missingChunks.empty() ||
               !corruptChunks.empty() || !unindexedChunks.empty() || !unrecoveredChunks.empty();
    }

    bool operator==(const RecoveryReport&) const = default;
};

}  // namespace auren
