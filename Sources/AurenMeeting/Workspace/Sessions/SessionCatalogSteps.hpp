#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Sessions/FolderListings.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/FolderSizes.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// The steps of reading one catalog row, for SessionCatalog's own files and
// tests only.
namespace auren::SessionCatalog::Steps {

const Log& log();

// The bytes of the buffer a directory is read into.
inline constexpr std::size_t catalogReadBufferSize = 32768;

// A listed root: its open descriptor and the names of its session folders in
// name order (visible names longer than ".auren" that end in ".auren" and
// are folders themselves, not links).
struct ListedRoot {
    UniqueFD fd;
    std::vector<std::string> names;
};
// Nothing when the root cannot be opened as a folder.
std::optional<ListedRoot> listedRoot(const std::filesystem::path& root);

// The session folders of `root` in name order; nothing when it cannot be
// listed.
std::optional<std::vector<std::filesystem::path>> listedSessionFolders(const std::filesystem::path& root);

// One stamp walk over an open session folder: its sizes and stamp as
// `sizes` gives them, and the directory listings to keep for the next walk
// (none when nothing is kept, or when the walk read no directory and the
// earlier listings still hold).
struct FolderWalk {
    FolderSizes sizes;
    std::shared_ptr<const FolderListings> listings;
};
// Walks the tree of `folder` (which stays the caller's), begun at
// `walkStart`. Listings are kept only when `own`, the folder's status, is
// given; `previous`, the listings of an earlier walk of this folder, spares
// reading the directories they still hold for.
FolderWalk walkFolder(int folder, Date walkStart, const struct stat* own, const FolderListings* previous);

// The sizes `walkFolder` gives for the open session folder `folder` (which
// stays the caller's), without a stamp: for a row no cache keeps. An entry
// whose directory gives its type is looked at only for what it counts: a
// folder is opened without being looked at first, a link is passed over.
FolderSizes folderSizes(int folder);

// The sizes and stamp `walkFolder` gives for the session folder `name` of the
// open directory `root`, from the listings of its earlier walk alone (which
// must hold the folder's own), without opening any directory: nothing when
// one of its directories would have to be read, or the folder or one of them
// was changed or replaced while the walk looked at it. Never throws.
std::optional<FolderSizes> walkKeptFolder(int root, const std::string& name, Date walkStart,
                                          const FolderListings& previous);

// The job lock's state now, from its file in the support folder, probed
// through the lock step of `env`.
DeepTranscriptionLock::State jobLockState(const SystemEnv& env);

// How far speaker labelling has got, with its text, run and readiness.
struct SpeakerLabels {
    SpeakerLabelState state = SpeakerLabelState::none;
    std::optional<std::string> message;
    std::optional<std::string> runID;
    std::optional<Date> readyAt;
    // The revision the labels' current summary was drawn from
    // (SpeakerLabelsGlance::summarisedTranscriptID).
    std::optional<std::string> summarisedTranscriptID;

    bool operator==(const SpeakerLabels&) const = default;
};

// What one folder's row is read with: the recorder's liveness, the folder's
// sizes, the job lock's state (none: probed through the row's environment),
// the summary reader (empty: summary.json) and how much of the row is read.
struct RowRead {
    RecorderLiveness liveness;
    const FolderSizes& sizes;
    const std::optional<DeepTranscriptionLock::State>& jobState;
    const SummaryReader& readSummary;
    RowDetail detail = RowDetail::whole;
};

// One folder's row. The manifest decides: when it cannot be read the row is
// the damaged row (named after the folder, created when the folder was),
// which reads nothing more but audio-deleted.json. Read through `env`.
SessionSummary readSummary(const std::filesystem::path& session, const RowRead& read, const SystemEnv& env);

// The saved speaker state of `session` (whose manifest is `manifest`) as the
// list reads it (SpeakerLabelsGlance, on the calling thread) judged:
// "unreadable" with the problems joined by spaces (logged) when any, else
// `speakerState`, ready when the head's run is complete and consistent.
SpeakerLabels speakerLabels(const std::filesystem::path& session, const SessionManifest& manifest,
                            RecorderLiveness liveness, const SystemEnv& env);

// The label state of a post-processing record and the head's run: without a
// record "labelled" when there is a head, else "none"; a running record is
// "running" while the session is processed or maintained and the record's
// process exists (the progress message, else the record's), "interrupted"
// otherwise; a failed record "failed"; any other "labelled" only when the
// record itself names a run. The run is the head's, else the record's.
SpeakerLabels speakerState(const std::optional<PostProcessingRecord>& record,
                           const std::optional<std::string>& headRunID, RecorderLiveness liveness);

// The sentence about the background job running on the session `sessionID`
// (IDs compared ignoring case); every row gets the starting sentence while
// the lock is held by a holder whose record cannot be read.
std::optional<std::string> jobInProgress(const DeepTranscriptionLock::State& state, const std::string& sessionID);

// Whether the session's audio was deleted; an unreadable record is logged
// and counts as not deleted.
bool audioDeleted(const std::filesystem::path& session, const std::optional<std::string>& sessionID,
                  const SystemEnv& env);

// When a folder was made: its birth time where the file system keeps one,
// else its last change of contents, in whole seconds; 1970 when it cannot be
// looked at.
Date folderCreation(const std::filesystem::path& folder);

}  // namespace auren::SessionCatalog::Steps
