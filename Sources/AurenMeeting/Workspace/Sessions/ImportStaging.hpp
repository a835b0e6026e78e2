#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Workspace/Sessions/ImportStagingCalls.hpp"
#include "AurenStorage/Files/SessionFolderPin.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

class ProcessingLease;
class SessionArchive;

// The private folder in which one import builds its session, beside the real
// sessions, so that the session is listed only once it is whole:
//
//   <root>/.import-<UUID>/               0700, the import folder
//   <root>/.import-<UUID>/.auren-import  0600, the marker (markerContents)
//   <root>/.import-<UUID>/.import.lock   0600, flock'ed while the import runs
//   <root>/.import-<UUID>/<ID>.auren     0700, the new session
//
// Every step works on open folder descriptors and compares device and inode
// numbers, so a folder moved or swapped by someone else meanwhile is noticed
// and never published or removed by mistake. One object serves one import and
// one thread at a time: create, createSession, acquireLease, then publish on
// success or discard on failure (discard is also safe after publish).
class ImportStaging {
public:
    // The marker's exact bytes: {"auren":"import-staging","version":1} and a line feed.
    static constexpr std::string_view markerContents = "{\"auren\":\"import-staging\",\"version\":1}\n";
    static constexpr std::string_view markerName = ".auren-import";
    static constexpr std::string_view lockName = ".import.lock";
    static constexpr std::string_view folderPrefix = ".import-";

    // Makes `root` (with its parents, the last one 0700) when missing, sweeps
    // stale imports from it (as of `calls.wallNow()`), and makes and locks a
    // fresh import folder. Every step that changes the disk, and the folder's
    // lock, goes through `calls` (kept for the object's later steps). Throws
    // AurenError.
    static std::unique_ptr<ImportStaging> create(const std::filesystem::path& root,
                                                 const ImportStagingCalls& calls);

    // Removes the import folders under `root` whose import died: marked,
    // unlocked and last changed more than an hour before `now`. Never throws.
    static void sweep(const std::filesystem::path& root, Date now, const ImportStagingCalls& calls);

    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;
    ~ImportStaging();

    // Makes the empty session folder in the import folder and its archive.
    // Called once.
    std::shared_ptr<SessionArchive> createSession(const std::string& name, const std::string& locale,
                                                  SpeechBackend backend);

    // The session's processing lease, taken through the open session folder,
    // so that it stays in force when publish moves the folder.
    std::shared_ptr<ProcessingLease> acquireLease();

    // Moves the session folder `sessionFolderName` into the root, never
    // replacing an entry there; returns <root>/<sessionFolderName>.
    std::filesystem::path publish(const std::string& sessionFolderName);

    // Removes the import folder and all it holds unless the session was
    // published; a note for the user about anything left behind. Later calls
    // only release what is still held.
    std::optional<std::string> discard();

    const std::filesystem::path& root() const noexcept { return root_; }
    const std::string& name() const noexcept { return name_; }
    const std::optional<std::string>& sessionName() const noexcept { return sessionName_; }
    bool published() const noexcept { return published_; }
    // Whether this object still holds the import folder's lock.
    bool holdsLock() const noexcept { return lock_.valid(); }

    // Where the open folder `fd` is now, proven by looking its last component
    // up in its parent; nothing when it cannot be told.
    static std::optional<std::filesystem::path> currentPath(int fd);

private:
    ImportStaging(std::filesystem::path root, std::string name, UniqueFD rootFD, UniqueFD folderFD, UniqueFD lockFD,
                  ImportStagingCalls calls);

    bool rootStillNamed() const;
    std::optional<std::string> straySessionNote() const;
    void releaseHeld();
    std::filesystem::path sessionURL() const;

    ImportStagingCalls calls_;
    std::filesystem::path root_;
    std::string name_;
    UniqueFD rootFD_;
    UniqueFD folderFD_;
    UniqueFD lock_;
    UniqueFD sessionFD_;
    std::optional<std::string> sessionName_;
    bool published_ = false;
    bool discarded_ = false;  // a second discard finds nothing of its own left
    std::optional<SessionFolderPin> pin_;
};

}  // namespace auren
