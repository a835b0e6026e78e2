#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenStorage/Session/Speakers/EditJournal.hpp"

namespace auren {

// The one reader and writer of a session's speaker files under "speakers/":
// the diarization runs (written once, never replaced), the head naming the
// current run, the append-only edit journal, and per run the recognition
// result and the voice data. Every record is checked before it is written and
// after it is read: token IDs, schema version 1, and the owning session.
//
// The store takes no lock for reads and writes: callers that change speaker
// files hold the session's ".speakers.lock" (SessionArchive::withSpeakerLock);
// readers rely on atomic replacement, exclusive creation and whole-batch
// appends, and compare `generation` stamps to notice a concurrent change.
namespace SessionSpeakerStore {

using Path = std::filesystem::path;

// Read caps: head.json, and every other speaker file (the journal included).
inline constexpr std::int64_t headByteLimit = 65'536;
inline constexpr std::int64_t fileByteLimit = 268'435'456;

// The extended attribute that keeps a folder out of backups, and its value.
inline constexpr const char* backupExclusionAttribute = "user.xdg.robots.backup";
const std::string& backupExclusionValue();

// The store's logger (category "storage").
const Log& log();

void writeRun(const DiarizationRun& run, const Path& session, const SystemEnv& env);
// A missing run is an error ("Speaker run <id> does not exist in this session."), not nothing.
DiarizationRun readRun(const std::string& id, const Path& session, const SystemEnv& env);
// IDs of the stored runs, in ascending order.
std::vector<std::string> runIDs(const Path& session, const SystemEnv& env);

// Nothing when the session has no speaker labels yet.
std::optional<SpeakerHead> readHead(const Path& session, const SystemEnv& env);
// Replaces head.json; the run it names must be stored.
void writeHead(const SpeakerHead& head, const Path& session, const SystemEnv& env);

// Reads the journal, skipping and counting lines that cannot be read; never repairs.
EditJournal readEdits(const Path& session, const SystemEnv& env);
// Validates every edit, cuts a torn last line back (after keeping a copy),
// then appends the whole batch in one write: all of it lands or none.
void appendEdits(const std::vector<SpeakerEdit>& edits, const Path& session, const SystemEnv& env);

std::optional<RecognitionResult> readRecognition(const std::string& runID, const Path& session, const SystemEnv& env);
void writeRecognition(const RecognitionResult& result, const Path& session, const SystemEnv& env);
// Removes "speakers/recognition" entirely; takes no lock.
void deleteRecognition(const Path& session, const SystemEnv& env);

// "<head runID>:<journal size>", which changes whenever the head moves or
// the journal grows or is cut back; nothing without a head.
std::optional<std::string> generation(const Path& session, const SystemEnv& env);

std::optional<SessionVoiceData> readVoiceData(const std::string& runID, const Path& session, const SystemEnv& env);
// How writeVoiceData goes about it; a record made with no changes is every
// caller's.
struct VoiceDataWrite {
    // Called with the voice folder's path just before its backup exclusion
    // is set (a test watches the order); nothing when empty.
    std::function<void(const Path& folder)> beforeBackupExclusion;
    // Whose file steps and test seams the write uses.
    std::reference_wrapper<const SystemEnv> env;
};
// Replaces voice/<runID>.json, after marking the voice folder as excluded from backups.
void writeVoiceData(const SessionVoiceData& data, const Path& session, const VoiceDataWrite& write);
// Removes "speakers/voice" entirely; takes no lock.
void deleteVoiceData(const Path& session, const SystemEnv& env);

struct FolderListing {
    std::vector<std::string> runIDs;  // ascending
    bool other = false;               // anything else lies in the folder

    bool operator==(const FolderListing&) const = default;
};
FolderListing voiceDataFiles(const Path& session, const SystemEnv& env);
FolderListing recognitionFiles(const Path& session, const SystemEnv& env);

// Removes "speakers/voice" and, with `recognition`, "speakers/recognition";
// under the speaker lock (2 s) when the folder has a manifest. True when
// anything was removed.
bool purgeVoiceFolders(const Path& session, bool recognition, const SystemEnv& env);
// Removes the temporary files (".<token>.tmp") an interrupted write left in
// "speakers/recognition". True when any was removed.
bool purgeRecognitionLeftovers(const Path& session, const SystemEnv& env);
// The same for "speakers/voice".
bool purgeVoiceDataLeftovers(const Path& session, const SystemEnv& env);

// Marks the open file or folder as excluded from backups. A file system that
// refuses user attributes is not an error; any other failure is
// "Cannot exclude <name> from backups: <reason>.".
void excludeFromBackup(int descriptor, const std::string& name);

}  // namespace SessionSpeakerStore

}  // namespace auren
