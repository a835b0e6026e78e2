#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/Files/SessionFolderPin.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Keeps a session folder open for the reads of the calling thread, for a
// reader that looks at many files of one folder (a row of the meeting
// list): while it lives, every path into the folder that this thread opens
// through a folder chain reaches that very folder, as a pin does for the
// whole process (SessionFolderPin), without opening the folders above it
// again, and each folder directly inside it is opened once. Other threads
// are not affected. It changes nothing on disk.
class SessionFolderReading {
public:
    // `fd` is the open session folder found at `url`; it stays the caller's
    // and must stay open while the reading lives. Does nothing (active() is
    // false) when `url` does not end in a session folder's name or the
    // thread already reads a folder this way; paths are then opened as
    // usual.
    SessionFolderReading(int fd, const std::filesystem::path& url);
    ~SessionFolderReading();
    SessionFolderReading(const SessionFolderReading&) = delete;
    SessionFolderReading& operator=(const SessionFolderReading&) = delete;

    bool active() const noexcept { return active_; }

    // The folder the calling thread reads, when the canonical `components`
    // lead into it: a duplicate of its descriptor (or of the descriptor of
    // the folder directly inside it that they name next, opened without
    // following a link the first time it is asked for), that folder's path
    // and the components below it. Nothing when the thread reads no folder
    // or the components lead elsewhere. Never throws for a folder inside
    // that cannot be opened: the caller's walk then meets its error.
    static std::optional<SessionFolderPin::Lookup> lookup(const std::vector<std::string>& components);

    // Whether `url` names the folder itself that the calling thread reads.
    static bool isReadFolder(const std::filesystem::path& url);

    // An entry of the folder the calling thread reads, or of a folder
    // directly inside it: the open folder that holds it (which stays this
    // reading's, valid while it lives) and the entry's name.
    struct Entry {
        int folder = -1;
        std::string name;
    };
    // The entry `url` names, when it lies in the folder the calling thread
    // reads or in a folder directly inside it that opens; nothing otherwise
    // (no reading, another folder, a name a path may not hold).
    static std::optional<Entry> entry(const std::filesystem::path& url);

private:
    struct Folder;

    // The folder the calling thread reads, if any.
    static thread_local Folder* current_;
    std::unique_ptr<Folder> folder_;
    bool active_ = false;
};

}  // namespace auren
