/*
 * Completes the record of a rebuild whose transcript is already saved, and loads the vocabulary
 * used to recognise speech in a replay. Both ways of recording end in recordAfterStatus, which
 * takes the outcome of the status step, then writes the event and finishes the archive, turning
 * the first failure into a logged description. The vocabulary reader falls back to an empty list
 * for unreadable or damaged files.
 */
#include <exception>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::TranscriptRebuilder {

namespace {

const Log& rebuilderLog() {
    static const Log logger("recorder");
    return logger;
}

void rebuilderVocabularyIgnored(const std::string& description) {
    rebuilderLog().error("vocabulary.json ignored: %{private}s", {description});
}

}  // namespace

std::optional<std::string> record(SessionArchive& archive, const std::optional<Details>& details, bool setStatus) {
    std::exception_ptr statusFailure;
    if (setStatus) {
        try {
            archive.setStatus(ArchiveStatus::recovered);
        } catch (...) {
            // Kept instead of returned, so that a failed status is logged and described in the
            // same place as the later steps.
            statusFailure = std::current_exception();
        }
    }
    return recordAfterStatus(archive, details, statusFailure);
}

std::optional<std::string> recordAfterStatus(SessionArchive& archive, const std::optional<Details>& details,
                                             const std::exception_ptr& statusFailure) {
    std::string failure;
    try {
        // Rethrowing inside the try sends an earlier status failure to the same handler and skips
        // both the event and the finish.
        if (statusFailure) std::rethrow_exception(statusFailure);
        if (details) archive.recordEvent(MeetingEventKind::transcriptRebuilt, *details);
        archive.finish(ArchiveStatus::recovered, false);
        return std::nullopt;
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    rebuilderLog().error("Session %{public}s: transcript rebuilt, but recording the rebuild failed: %{private}s",
                         {archive.id(), failure});
    return failure;
}

std::vector<std::string> sessionVocabulary(const std::filesystem::path& session, const SystemEnv& env) {
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::readIfPresent(session / "vocabulary.json", vocabularyMaximumBytes, env);
    } catch (const std::exception& error) {
        rebuilderVocabularyIgnored(error.what());
        return {};
    }
    if (!bytes) return {};
    try {
        return SchemaVersion::decode<MeetingVocabulary>(*bytes, 1, "vocabulary.json",
                                                        SchemaVersion::DamageMessage::plain)
            .strings;
    } catch (const AurenError& error) {
        // These two kinds count as damage and cost only the vocabulary; every other kind, such as
        // that of a newer schema version, reaches the caller.
        if (error.kind() != AurenError::Kind::invalidInput && error.kind() != AurenError::Kind::incomplete) throw;
        rebuilderVocabularyIgnored(error.what());
        return {};
    }
}

}  // namespace auren::TranscriptRebuilder
