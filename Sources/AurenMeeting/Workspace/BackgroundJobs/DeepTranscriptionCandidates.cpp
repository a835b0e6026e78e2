/*
 * Turns session folders into the records the final transcript schedule works on. Rows come from
 * the session catalog, and each one passes through `of`, which adds what only the meeting's own
 * files can tell: its languages and the engine of its current transcript. No state is kept between
 * calls, so every call reads the files anew.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionCandidates.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::DeepTranscriptionCandidates {

namespace {

// The current transcript was made by Whisper; false when it cannot be read.
bool candidateHasWhisperTranscript(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const std::optional<Transcript> current = SessionFiles::currentTranscript(session, env);
        // A meeting without a current transcript counts as not made by Whisper.
        return current && DeepTranscriptionModel::isWhisper(current->engine);
    } catch (...) {
        // Cancellation must travel on to stop the caller's work; swallowed here, it would look
        // like an unreadable transcript and the listing would go on.
        if (isCancellation(std::current_exception())) throw;
        return false;
    }
}

}  // namespace

DeepTranscriptionSchedule::Candidate of(const SessionSummary& row, const SystemEnv& env) {
    DeepTranscriptionSchedule::Candidate candidate{
        .sessionID = row.id,
        .path = row.directory.string(),
        .createdAt = row.createdAt,
        .finished = DeepTranscriptionSchedule::isFinished(row.state, row.audioDeleted),
    };
    // An unfinished meeting keeps the default values of the remaining fields, which spares reading
    // its languages and transcript.
    if (!candidate.finished) return candidate;
    candidate.transcribable = !SessionDeepTranscribeCommand::languageProblem(row.directory, env);
    candidate.hasDeepTranscript = candidateHasWhisperTranscript(row.directory, env);
    return candidate;
}

std::vector<DeepTranscriptionSchedule::Candidate> list(const std::filesystem::path& root, Date now,
                                                       const SystemEnv& env) {
    std::vector<SessionSummary> rows = SessionCatalog::list(root, now, env);
    // The stable sort leaves meetings with equal creation times in catalog order, so repeated
    // listings agree.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SessionSummary& a, const SessionSummary& b) { return a.createdAt < b.createdAt; });
    std::vector<DeepTranscriptionSchedule::Candidate> candidates;
    candidates.reserve(rows.size());
    for (const SessionSummary& row : rows) candidates.push_back(of(row, env));
    return candidates;
}

DeepTranscriptionSchedule::Candidate one(const std::filesystem::path& root, const std::string& sessionID, Date now,
                                         const SystemEnv& env) {
    return of(SessionCatalog::summary(SessionPaths::folder(sessionID, root), now, env), env);
}

std::vector<SessionSummary> rows(const std::filesystem::path& root, const std::optional<std::set<std::string>>& only,
                                 Date now, const SystemEnv& env) {
    if (!only) return SessionCatalog::list(root, now, env);
    std::vector<SessionSummary> found;
    // The set yields each ID once in ascending ID order, so these rows are not sorted by time.
    for (const std::string& sessionID : *only) {
        const std::filesystem::path folder = SessionPaths::folder(sessionID, root);
        std::error_code error;
        // With the error code overload a missing or unreadable folder is skipped instead of
        // raising an exception, and no summary is asked for it.
        if (!std::filesystem::is_directory(folder, error)) continue;
        found.push_back(SessionCatalog::summary(folder, now, env));
    }
    return found;
}

}  // namespace auren::DeepTranscriptionCandidates
