/*
 * Reads the record that marks a session's audio as deleted and answers whether that mark holds.
 * The strict read returns nothing for an absent file and throws for an unusable one. The yes-or-no
 * query runs the same read and turns an unusable record into a logged "no". The field table at the
 * end supplies the JSON mapping that the decode relies on.
 */
#include "AurenStorage/Session/AudioDeletedRecord.hpp"

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

using nlohmann::json;

namespace {

constexpr const char* fileName = "audio-deleted.json";

}  // namespace

std::optional<AudioDeletedRecord> AudioDeletedRecord::read(const std::filesystem::path& session,
                                                           const std::optional<std::string>& sessionID,
                                                           const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::audioDeleted(session), byteLimit, env);
    if (!bytes) return std::nullopt;
    auto record = SchemaVersion::decode<AudioDeletedRecord>(*bytes, 1, fileName,
                                                            SchemaVersion::DamageMessage::detailed);
    // NaN fails no ordering test, so the finiteness check is what refuses it.
    if (record.chunkCount < 0 || !std::isfinite(record.seconds) || record.seconds < 0) {
        throw AurenError::invalidInput(std::string(fileName) + " is damaged or was not written by Murmel.");
    }
    // An id absent on either side skips this check, and the record is accepted.
    if (sessionID && record.sessionID && *sessionID != *record.sessionID) {
        throw AurenError::invalidInput(std::string(fileName) + " belongs to another session.");
    }
    return record;
}

bool AudioDeletedRecord::isDeleted(const std::filesystem::path& session, const std::optional<std::string>& sessionID,
                                   const SystemEnv& env) {
    try {
        return read(session, sessionID, env).has_value();
    } catch (const AurenError& error) {
        // Other kinds, such as an input/output failure, leave the question open and must not be
        // answered with false.
        if (error.kind() != AurenError::Kind::invalidInput) throw;
        AtomicFile::log().error("audio-deleted.json is unusable and ignored: %{private}s", {error.what()});
        return false;
    }
}

constexpr auto audioDeletedRecordFields =
    AUREN_JSON_FIELDS(AudioDeletedRecord, schemaVersion, sessionID, deletedAt, chunkCount, seconds);

AUREN_JSON_TREE_FUNCTIONS(AudioDeletedRecord, audioDeletedRecordFields)

}  // namespace auren
