/*
 * Reads a session's transcripts and post-processing record, and rewords errors for callers.
 * `transcript` is the central reader: the optional, current and ID-only variants all go through it
 * and differ in which errors they let out. The error kind carries meaning between these functions,
 * since `readableCurrentTranscriptID` decides by kind what counts as unusable and `prefixed` keeps
 * the kind when it changes the message.
 */
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionFiles {

namespace {

const Log& sessionFilesLog() {
    static const Log log("meeting");
    return log;
}

}  // namespace

std::string sessionID(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        return SessionArchive::readManifest(session, env).id;
    } catch (...) {
        // A cancellation must not be mistaken for an unreadable manifest, or the cancelled caller
        // would carry on with the folder's name.
        if (isCancellation(std::current_exception())) throw;
        std::filesystem::path folder = session;
        // A path ending in a slash has an empty last component: "x/ABC.auren/" first becomes
        // "x/ABC.auren", whose stem is "ABC".
        if (!folder.has_filename()) folder = folder.parent_path();
        return folder.stem().string();
    }
}

Transcript transcript(const std::string& id, const std::filesystem::path& session, const SystemEnv& env) {
    // The ID becomes part of a file name below, so it is checked before a path is built from it.
    if (!SessionArchive::validToken(id)) throw AurenError::invalidInput("Invalid transcript ID.");
    const std::string name = "transcripts/" + id + ".json";
    const auto data = AtomicFile::readIfPresent(SessionPaths::transcript(id, session), transcriptByteLimit, env);
    if (!data) throw AurenError::incomplete(name + " is missing.");
    Transcript revision = SchemaVersion::decode<Transcript>(*data, 1, name, SchemaVersion::DamageMessage::plain);
    // The file name alone does not prove which revision is inside; callers may rely on the
    // returned id being equal to the one they asked for.
    if (revision.id != id) throw AurenError::invalidInput(name + " does not describe transcript " + id + ".");
    return revision;
}

std::optional<Transcript> transcriptIfReadable(const std::string& id, const std::filesystem::path& session,
                                               const SystemEnv& env) {
    try {
        return transcript(id, session, env);
    } catch (...) {
        // This drops cancellations too, so a caller cannot tell one from a missing or damaged
        // revision.
        return std::nullopt;
    }
}

std::optional<PostProcessingRecord> postProcessingRecord(const std::filesystem::path& session,
                                                         const std::optional<SessionManifest>& manifest,
                                                         const SystemEnv& env) {
    const auto data = AtomicFile::readIfPresent(SessionPaths::postprocess(session), postProcessingRecordByteLimit, env);
    if (!data) return std::nullopt;
    PostProcessingRecord record = SchemaVersion::decode<PostProcessingRecord>(
        *data, 1, "postprocess.json", SchemaVersion::DamageMessage::plain);
    // The manifest is needed just for this comparison, so damage in the record itself is reported
    // before any manifest error.
    const std::string sessionID = manifest ? manifest->id : SessionArchive::readManifest(session, env).id;
    if (record.sessionID != sessionID) throw AurenError::invalidInput("postprocess.json belongs to another session.");
    return record;
}

std::optional<Transcript> currentTranscript(const std::filesystem::path& session, const SystemEnv& env) {
    const std::optional<std::string> id = SessionArchive::currentTranscriptID(session, env);
    if (!id) return std::nullopt;
    return transcript(*id, session, env);
}

std::optional<std::string> readableCurrentTranscriptID(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const std::optional<std::string> id = SessionArchive::currentTranscriptID(session, env);
        if (!id) return std::nullopt;
        // The whole revision is read and decoded to prove it usable, though just its id is
        // returned.
        return transcript(*id, session, env).id;
    } catch (const AurenError& error) {
        // Other kinds say nothing about damage, so they must not be reported as "no transcript".
        if (error.kind() != AurenError::Kind::invalidInput && error.kind() != AurenError::Kind::incomplete) throw;
        sessionFilesLog().error("The current transcript is unusable: %{private}s", {error.message()});
        return std::nullopt;
    }
}

AurenError prefixed(const AurenError& error, std::string_view prefix) {
    return AurenError::ofKind(error.kind(), std::string(prefix) + error.message());
}

std::exception_ptr prefixed(const std::exception_ptr& error, std::string_view prefix) {
    // Rethrowing a null pointer is undefined, so null goes back as it came.
    if (!error) return error;
    try {
        std::rethrow_exception(error);
    } catch (const AurenError& failure) {
        return std::make_exception_ptr(prefixed(failure, prefix));
    } catch (...) {
        // Handing back the same pointer keeps the error's type, so a caller can still recognise a
        // cancellation.
        return error;
    }
}

}  // namespace auren::SessionFiles
