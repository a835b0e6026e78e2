#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Sessions/FolderSizes.hpp"
#include "AurenMeeting/Sessions/FolderStampHasher.hpp"
#include "AurenMeeting/Sessions/SessionSummary.hpp"

namespace auren {

// Which meetings there are and in what state each is. The catalog only
// reads: it takes no lock, writes nothing and never fails as a whole; an
// unreadable file becomes a fallback in the row, and only entries that are
// not session folders are left out. Recorders and other commands may be
// writing the folders meanwhile; the next listing corrects a row read in
// between. Callable from any thread.
namespace SessionCatalog {

// One row per session folder under `root`, newest first by creation time,
// equal times by ID. A root that cannot be listed gives no rows.
std::vector<SessionSummary> list(const std::filesystem::path& root, Date now);

// The row of one session folder.
SessionSummary summary(const std::filesystem::path& session, Date now);

// The session folders of `root` in name order: visible names longer than
// ".auren" that end in ".auren" and are folders themselves (not links).
std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root);

// "recording" and "processing" manifests by liveness (capturing: recording;
// processing or maintenance: processing; exited or dead: interrupted); any
// other status as the state of that name, "incomplete" when none is.
SessionState state(const std::string& manifestStatus, RecorderLiveness liveness);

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
