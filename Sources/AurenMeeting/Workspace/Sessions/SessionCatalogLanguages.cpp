/*
 * Fills in whether the pending language work of rows can be done now, by reading each such
 * session's manifest and current transcript again and asking the language stage. The rows come
 * back in the same order, and those without such work are untouched.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::SessionCatalog {

namespace {

// Whether the language work of `row` can be done now; nothing when the
// session's files no longer read or its transcript changed since the row.
std::optional<bool> catalogLanguageReadiness(const SessionSummary& row,
                                             const LanguageDetectionDependencies& dependencies,
                                             const SystemEnv& env, std::stop_token stop) {
    try {
        const SessionManifest manifest = SessionArchive::readManifest(row.directory, env);
        const auto currentID = SessionArchive::currentTranscriptID(row.directory, env);
        if (!currentID) return std::nullopt;
        const Transcript transcript = SessionFiles::transcript(*currentID, row.directory, env);
        // The row's pending languages belong to the revision it names: a row made from A gets no
        // answer once B is current.
        if (!row.transcriptID || *row.transcriptID != transcript.id) return std::nullopt;
        return LanguageStage::hasPendingWork(row.directory, manifest, transcript, dependencies, env, stop);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<SessionSummary> checkingLanguageModels(std::vector<SessionSummary> rows,
                                                   const LanguageDetectionDependencies& dependencies,
                                                   const SystemEnv& env, std::stop_token stop) {
    for (auto& row : rows) {
        // After a stop the remaining rows keep the readiness they came with.
        if (stop.stop_requested()) break;
        if (!row.languageWork || row.languageWork->labelsEdited) continue;
        // This tests whether there is an answer, not what it is: false is written to the row too,
        // while nothing leaves the old value.
        if (const auto ready = catalogLanguageReadiness(row, dependencies, env, stop)) {
            row.languageWork->ready = *ready;
        }
    }
    return rows;
}

}  // namespace auren::SessionCatalog
