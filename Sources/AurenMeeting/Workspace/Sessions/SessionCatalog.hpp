#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Workspace/Sessions/FolderSizes.hpp"
#include "AurenMeeting/Workspace/Sessions/FolderStampHasher.hpp"
#include "AurenMeeting/Finishing/Summary/SessionState.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"

namespace auren {

class SessionCatalogCache;

// Which meetings there are and in what state each is. The catalog only
// reads: it takes no lock (the job lock is only probed, once a listing),
// writes nothing and never fails as a whole; an unreadable file becomes an
// absent field, a problem text or a damaged row, and only entries that are
// not session folders are left out. Recorders and other commands may be
// writing the folders meanwhile; the next listing corrects a row read in
// between, since a changed tree changes the folder's stamp. Callable from
// any thread.
namespace SessionCatalog {

// What summary.json gives a row: the record when it reads, and the problem
// to show when it cannot be used (none for a missing, damaged or foreign
// record, which counts as no summary).
struct SummaryRead {
    std::optional<MeetingSummaryRecord> record;
    std::optional<std::string> problem;
};
// Where the catalog reads a meeting's summary, by session folder and the
// manifest's ID: when empty, summary.json through
// MeetingSummaryStore::readChecked; a test may pass another (what it throws
// becomes the row's summary problem).
using SummaryReader = std::function<SummaryRead(const std::filesystem::path& session, const std::string& sessionID)>;

// What a listing reads of each meeting: its whole row, or only what a table
// of the meetings shows (ID, name, state, saved audio, size and speaker
// labels, with the background job), the summary, the exports record, the
// speaker edits and the current transcript (its ID, problem and language
// work) being left absent; the transcript is then looked at only where it
// decides the state. The rows a cache keeps are always read whole.
enum class RowDetail { whole, table };

// One row per session folder under `root`, newest first by creation time,
// equal times by ID, then by folder name. The job lock is probed once. With
// a cache, its entries of folders no longer under `root` are dropped first
// and the rows of unchanged, settled sessions come from it (with this
// call's job). A root that cannot be listed gives no rows. Summaries are
// read with `readSummary`. The job lock is probed through the lock step of
// `env`.
std::vector<SessionSummary> list(const std::filesystem::path& root, Date now, const SystemEnv& env,
                                 SessionCatalogCache* cache = nullptr, const SummaryReader& readSummary = {});

// One listing as `list` reads it, with how much of each row and on how many
// threads: rows no cache keeps are read side by side on at most `threads`
// threads (the calling one among them, no more than the usable cores), each
// taking a run of at least `rowsPerThread` folders; 1 reads them all on the
// calling thread. The rows come out the same either way.
struct ListRequest {
    std::filesystem::path root;
    Date now{};
    std::reference_wrapper<const SystemEnv> env;
    SessionCatalogCache* cache = nullptr;
    SummaryReader readSummary{};
    RowDetail detail = RowDetail::whole;
    std::size_t threads = 1;
    std::size_t rowsPerThread = 16;
};
std::vector<SessionSummary> list(const ListRequest& request);

// The row of one session folder. The job lock is probed only when no state
// is given and the row needs it (through the lock step of `env`). Never
// prunes the cache.
SessionSummary summary(const std::filesystem::path& session, Date now, const SystemEnv& env,
                       const std::optional<DeepTranscriptionLock::State>& jobState = std::nullopt,
                       SessionCatalogCache* cache = nullptr, const SummaryReader& readSummary = {});

// The session folders of `root` in name order: visible names longer than
// ".auren" that end in ".auren" and are folders themselves (not links).
std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root);

// "recording" and "processing" manifests by liveness (capturing: recording;
// processing or maintenance: processing; exited or dead: interrupted); any
// other status as the state of that name, "incomplete" when none is.
SessionState state(const std::string& manifestStatus, RecorderLiveness liveness);

// Whether a session with this ID (any letter case) has a folder under
// `root`: by folder name, else by the "id" of a folder's manifest of at
// most 1 MiB. Nothing when it cannot be told: the root cannot be listed, or
// no folder matched and some manifest could not be looked at or read. The
// manifests are read through the file steps of `env`.
std::optional<bool> hasSession(const std::string& sessionID, const std::filesystem::path& root, const SystemEnv& env);

// The manifest's "id" is all `hasSession` reads of a manifest of at most
// this size.
inline constexpr std::int64_t knownSessionManifestLimit = 1'048'576;

// `rows` in the same order, with `languageWork.ready` set for each row whose
// languages are pending, whose labels were not edited and whose current
// transcript is still the one the row was read with: whether the language
// stage can do that work now with `dependencies`. One row after the other;
// errors leave a row as it is. Stops checking when `stop` is requested.
// The sessions' files are read through `env`.
std::vector<SessionSummary> checkingLanguageModels(std::vector<SessionSummary> rows,
                                                   const LanguageDetectionDependencies& dependencies,
                                                   const SystemEnv& env, std::stop_token stop = {});

// Folders below this many levels of a session folder are hashed by the
// stamp walk but not opened.
inline constexpr int stampWalkDepthLimit = 16;

// The bytes of a session folder tree, of its derived/ folder, and the stamp
// over every entry down to the depth limit. Works on descriptors only, never
// follows a symbolic link (a link is hashed, not counted) and reads no file
// contents. A folder that cannot be opened gives 0, 0 and no stamp. Never
// throws.
FolderSizes sizes(const std::filesystem::path& session);

// The bytes of the regular files below the open directory `descriptor`,
// which it takes over and always closes; each entry's name, mode, inode,
// size, modification and status-change times are fed to `stamp` in the
// order the directory lists them. Sub-folders are walked while `depth` is
// below the depth limit; one that cannot be opened adds nothing. A
// descriptor that cannot be read feeds `depth` and gives 0. Never throws.
std::int64_t treeBytes(int descriptor, int depth, FolderStampHasher& stamp);

}  // namespace SessionCatalog

}  // namespace auren
