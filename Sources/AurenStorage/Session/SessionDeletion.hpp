#pragma once

#include <filesystem>
#include <functional>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

// Deleting a meeting: only its audio (transcripts, speaker labels and notes
// stay, and audio-deleted.json says the audio is gone), or the whole session
// folder, moved to the Trash together with the recorder's log of it.
//
// Locks are taken in the session's order and released in reverse: the
// processing lease (the caller's, or ".processing.lock" for a folder without
// a manifest, 1 s), ".writer.lock" (1 s: a running recorder holds it) and
// ".speakers.lock" (2 s).
namespace SessionDeletion {

using Path = std::filesystem::path;
// Moves a folder to the Trash through the file steps of the environment it
// is given; the live one is systemTrash, tests inject their own.
using TrashMove = std::function<void(const Path&, const SystemEnv&)>;

const Log& log();

// The recorder's log folder: ${XDG_STATE_HOME:-~/.local/state}/Auren/Logs.
Path defaultLogDirectory();

// Moves `url` to the user's Trash (freedesktop.org Trash of the process
// environment) through the file steps of `env`.
void systemTrash(const Path& url, const SystemEnv& env);

// Deletes the session's audio: voice data, screen, derived, the review audio
// copies and last the audio folder, after writing audio-deleted.json (an
// existing usable record is kept, so a repeat keeps the first deletedAt).
// The manifest is never changed. The caller holds the session's lease.
void deleteAudio(const Path& session, ProcessingLease& lease, const SystemEnv& env);

// True when audio-deleted.json exists but the audio folder is still there. Never throws.
bool audioDeletionUnfinished(const Path& session) noexcept;

// Removes the voice data, moves the session (which has a manifest) to the
// Trash through `trash`, then removes its recorder log from `logDirectory`;
// every step through `env`.
void moveToTrash(const Path& session, ProcessingLease& lease, const Path& logDirectory, const TrashMove& trash,
                 const SystemEnv& env);

// True when the folder exists but manifest.json is missing or not a regular file.
bool lacksManifest(const Path& session, const SystemEnv& env);

// The same for a "<name>.auren" folder without a manifest; takes the
// processing lock itself.
void moveToTrashWithoutManifest(const Path& session, const Path& logDirectory, const TrashMove& trash,
                                const SystemEnv& env);

// Removes the folder of a recording whose start failed before it saved
// anything: its manifest's status is "failed", it lists no audio chunk, and
// nothing lies in audio/mic, audio/system, screen or transcripts. It takes the
// session's locks as a delete does; true when the folder is gone. A folder
// whose locks stay busy, whose manifest cannot be read or says otherwise, or
// that holds anything recorded is kept (false).
bool removeFailedStart(const Path& session, const SystemEnv& env);

}  // namespace SessionDeletion

}  // namespace auren
