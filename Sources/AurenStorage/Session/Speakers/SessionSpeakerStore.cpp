// The speaker store's JSON records: runs, head, recognition results and
// voice data, with the checks they pass, the speaker folders and the backup
// exclusion of the voice folder.

#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

#include <sys/xattr.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStoreSupport.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::SessionSpeakerStore {

namespace {

// Shared by readRun, when the file is absent, and writeHead, when the head would name a run that
// is not stored.
AurenError missingRun(const std::string& id) {
    return AurenError::invalidInput("Speaker run " + id + " does not exist in this session.");
}

AurenError notDescribing(const std::string& display, const std::string& id) {
    return AurenError::invalidInput(display + " does not describe run " + id + ".");
}

// The checked read of one speaker file: version first, then the record.
template <class T>
std::optional<T> readRecord(const Path& url, std::int64_t cap, const std::string& display, const SystemEnv& env) {
    // Only an absent file gives nothing. Read and decoding errors pass through to the caller, so a
    // damaged record is not mistaken for a missing one.
    const auto bytes = AtomicFile::readIfPresent(url, cap, env);
    if (!bytes) return std::nullopt;
    return SchemaVersion::decode<T>(*bytes, 1, display, SchemaVersion::DamageMessage::detailed);
}

}  // namespace

// ---- Shared checks ------------------------------------------------------------

namespace support {

// IDs become file names, for example run "a1" is displayed as "speakers/runs/a1.json", so callers
// run this check before they build a path from one.
void requireToken(const std::string& value, const std::string& what) {
    if (!SessionArchiveRules::validToken(value)) {
        throw AurenError::invalidInput("Invalid " + what + ": use letters, digits, '-' or '_'.");
    }
}

void requireWritableSchema(std::int64_t version, const std::string& what) {
    // Exactly 1 is accepted, the same version readRecord asks for, so a record that passes here
    // can be read back.
    if (version != 1) {
        throw AurenError::invalidInput(what + " has schema version " + std::to_string(version) +
                                       "; this version of Murmel writes version 1.");
    }
}

void requireSameSession(const std::string& sessionID, const Path& session, const std::string& what,
                        const SystemEnv& env) {
    // Reads the manifest on each call, so a session whose manifest cannot be read fails here too.
    if (SessionArchiveRules::readManifest(session, env).id != sessionID) {
        throw AurenError::invalidInput(what + " belongs to another session.");
    }
}

// The descriptor is closed again at once; the call is made for the error it raises when the folder
// cannot be opened.
void proveSessionExists(const Path& session, const SystemEnv& env) { SessionLockFile::openSessionFolder(session, env); }

// Opens `folder` below the session, creating what is missing, and marks it against backup on
// request. The path must lie strictly inside the session: for session /a/s, the folder
// /a/s/speakers/voice leaves {"speakers", "voice"} to open, while /a/s itself or /a/t is refused.
void ensureFolder(const Path& session, const Path& folder, bool excludingFromBackup, const SystemEnv& env,
                  const std::function<void(const Path& folder)>& beforeExclusion) {
    const auto sessionComponents = AtomicFile::canonicalComponents(session);
    const auto folderComponents = AtomicFile::canonicalComponents(folder);
    const std::string last = folderComponents.back();
    // The length test comes first: it refuses the session folder itself and keeps std::equal from
    // reading past the end of a shorter folder path.
    if (folderComponents.size() <= sessionComponents.size() ||
        !std::equal(sessionComponents.begin(), sessionComponents.end(), folderComponents.begin())) {
        throw AurenError::invalidInput(last + " is not a folder of this session.");
    }
    const UniqueFD sessionFD = SessionLockFile::openSessionFolder(session, env);
    const std::vector<std::string> remaining(folderComponents.begin() + static_cast<std::ptrdiff_t>(sessionComponents.size()),
                                             folderComponents.end());
    // Walks down from the open session descriptor with only the remaining components, instead of
    // resolving the full path again.
    auto opened = AtomicFile::openFolder(remaining, sessionFD.get(), session, {.create = true, .env = env});
    if (!opened) throw AurenError::io("Cannot create folder " + last + ".");
    if (excludingFromBackup) {
        // Runs once the folder exists but before it carries the mark.
        if (beforeExclusion) beforeExclusion(folder);
        // Marks through the open descriptor, so the attribute lands on the folder just opened even
        // if its path changes meanwhile.
        excludeFromBackup(opened->get(), last);
    }
}

bool removeBeneath(const Path& session, const std::vector<std::string>& components, const SystemEnv& env) {
    return AtomicFile::removeTree(components, session, env);
}

}  // namespace support

using namespace support;

const Log& log() { return AtomicFile::log(); }

const std::string& backupExclusionValue() {
    static const std::string value = "false";
    return value;
}

void excludeFromBackup(int descriptor, const std::string& name) {
    const std::string& value = backupExclusionValue();
    // Flags of 0 create the attribute or replace it, so marking a folder again succeeds. The value
    // is stored as its five characters, without a terminating null.
    if (::fsetxattr(descriptor, backupExclusionAttribute, value.data(), value.size(), 0) == 0) return;
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    // A file system without user attributes cannot hold the mark; that is
    // no reason to refuse the data.
    if (error == ENOTSUP || error == EOPNOTSUPP) return;
    throw AurenError::io("Cannot exclude " + name + " from backups: " + systemReason(error) + ".");
}


// ---- Runs -------------------------------------------------------------------------

void writeRun(const DiarizationRun& run, const Path& session, const SystemEnv& env) {
    // All checks come before ensureFolder, so a refused run leaves no new folder behind.
    requireToken(run.id, "run ID");
    requireToken(run.transcriptID, "transcript ID");
    requireWritableSchema(run.schemaVersion, "The run");
    requireSameSession(run.sessionID, session, "The run", env);
    ensureFolder(session, SessionPaths::runs(session), false, env);
    const std::string bytes = AurenJSON::encode(run, true);
    // Uses create where the other records use write: a stored run is never replaced, so a second
    // run with the same ID must not overwrite the first.
    AtomicFile::create(bytes, SessionPaths::run(run.id, session), 0600, env);
}

DiarizationRun readRun(const std::string& id, const Path& session, const SystemEnv& env) {
    requireToken(id, "run ID");
    const std::string display = "speakers/runs/" + id + ".json";
    auto run = readRecord<DiarizationRun>(SessionPaths::run(id, session), fileByteLimit, display, env);
    if (!run) throw missingRun(id);
    // The ID inside the record must match the file name, so a copy of run "a" saved as "b.json" is
    // refused when "b" is asked for. The transcript ID is checked again because the file may have
    // changed since writeRun.
    if (run->id != id || !SessionArchiveRules::validToken(run->transcriptID)) throw notDescribing(display, id);
    requireSameSession(run->sessionID, session, display, env);
    // The optional is a different type from the result, so without the move the whole run would be
    // copied.
    return std::move(*run);
}

// ---- Head ---------------------------------------------------------------------------

std::optional<SpeakerHead> readHead(const Path& session, const SystemEnv& env) {
    const std::string display = "speakers/head.json";
    auto head = readRecord<SpeakerHead>(SessionPaths::head(session), headByteLimit, display, env);
    // The run ID goes on into file paths and the generation stamp, so it is checked on reading as
    // well as on writing.
    if (head) requireToken(head->runID, "run ID in speakers/head.json");
    return head;
}

void writeHead(const SpeakerHead& head, const Path& session, const SystemEnv& env) {
    requireToken(head.runID, "run ID");
    requireWritableSchema(head.schemaVersion, "The speaker head");
    proveSessionExists(session, env);
    std::optional<std::uint16_t> type;
    try {
        type = AtomicFile::entryType(SessionPaths::run(head.runID, session), env);
    } catch (const AurenError&) {
        // A failed lookup is treated like an absent run: the empty optional differs from S_IFREG,
        // so the test below reports the run as missing.
        type.reset();
    }
    // Only a regular file counts as a stored run. Testing this before the head is replaced keeps
    // the old head in place when the new one names a missing run, so runs must be written before
    // their head.
    if (type != S_IFREG) throw missingRun(head.runID);
    ensureFolder(session, session / "speakers", false, env);
    AtomicFile::write(AurenJSON::encode(head, true), SessionPaths::head(session), 0600, env);
}

// ---- Recognition results and voice data ---------------------------------------------

std::optional<RecognitionResult> readRecognition(const std::string& runID, const Path& session, const SystemEnv& env) {
    requireToken(runID, "run ID");
    const std::string display = "speakers/recognition/" + runID + ".json";
    auto result =
        readRecord<RecognitionResult>(SessionPaths::recognition(runID, session), fileByteLimit, display, env);
    // Absent results skip this test and come back as nothing; a stored one must name the run its
    // file is named after.
    if (result && result->runID != runID) throw notDescribing(display, runID);
    return result;
}

void writeRecognition(const RecognitionResult& result, const Path& session, const SystemEnv& env) {
    requireToken(result.runID, "run ID");
    requireWritableSchema(result.schemaVersion, "The recognition result");
    ensureFolder(session, SessionPaths::recognitionDirectory(session), false, env);
    // A later result for the same run replaces the earlier one.
    AtomicFile::write(AurenJSON::encode(result, true), SessionPaths::recognition(result.runID, session), 0600, env);
}

std::optional<SessionVoiceData> readVoiceData(const std::string& runID, const Path& session, const SystemEnv& env) {
    requireToken(runID, "run ID");
    const std::string display = "speakers/voice/" + runID + ".json";
    auto data = readRecord<SessionVoiceData>(SessionPaths::voiceData(runID, session), fileByteLimit, display, env);
    // Missing voice data is a normal answer, returned before the record's fields are looked at.
    if (!data) return std::nullopt;
    if (data->runID != runID) throw notDescribing(display, runID);
    requireSameSession(data->sessionID, session, display, env);
    return data;
}

void writeVoiceData(const SessionVoiceData& data, const Path& session, const VoiceDataWrite& write) {
    requireToken(data.runID, "run ID");
    requireWritableSchema(data.schemaVersion, "The voice data");
    const SystemEnv& env = write.env;
    requireSameSession(data.sessionID, session, "The voice data", env);
    // Encoding first means a record that cannot be encoded fails before any folder is made.
    const std::string bytes = AurenJSON::encode(data, true);
    // Must stay ahead of the write: the folder gets its backup mark before the voice data lands in
    // it, and if marking fails with an error nothing is written.
    ensureFolder(session, SessionPaths::voiceDirectory(session), true, env, write.beforeBackupExclusion);
    AtomicFile::write(bytes, SessionPaths::voiceData(data.runID, session), 0600, env);
}

}  // namespace auren::SessionSpeakerStore
