/*
 * Keeps a process-wide map from a folder's path to its open descriptor and the token of the pin
 * that stored it. insert adds an entry, lookup hands out duplicates of its descriptor, and release
 * takes the entry out again. The map is read and changed only under its mutex.
 */
#include "AurenStorage/Files/SessionFolderPin.hpp"

#include <fcntl.h>

#include <map>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SessionFolderReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

struct PinTable {
    Mutex mutex;
    // The int is a descriptor the table owns: insert gives it up from its UniqueFD, and release
    // closes it after erasing the entry.
    std::map<std::string, std::pair<int, UUID>> folders AUREN_GUARDED_BY(mutex);
};

// Process-wide: a pin must reach every thread that opens a path into the folder.
PinTable& pinTable() {
    static PinTable table;
    return table;
}

}  // namespace

// The source is marked released, so its destructor leaves the entry to the new owner.
SessionFolderPin::SessionFolderPin(SessionFolderPin&& other) noexcept
    : directory_(std::move(other.directory_)), key_(std::move(other.key_)), token_(other.token_),
      released_(std::exchange(other.released_, true)) {}

SessionFolderPin& SessionFolderPin::operator=(SessionFolderPin&& other) noexcept {
    if (this != &other) {
        // The old pin must end before key_ and token_ are overwritten, since they are what finds
        // its entry.
        release();
        directory_ = std::move(other.directory_);
        key_ = std::move(other.key_);
        token_ = other.token_;
        released_ = std::exchange(other.released_, true);
    }
    return *this;
}

void SessionFolderPin::release() noexcept {
    if (released_) return;
    released_ = true;
    int toClose = -1;
    {
        auto& table = pinTable();
        MutexLock lock(table.mutex);
        const auto it = table.folders.find(key_);
        // The key alone is not enough: another pin may have taken the path since, and its token
        // differs.
        if (it != table.folders.end() && it->second.second == token_) {
            toClose = it->second.first;
            table.folders.erase(it);
        }
    }
    if (toClose >= 0) ::close(toClose);
}

bool SessionFolderPin::insert(const std::string& key, UniqueFD duplicate, const UUID& token) {
    auto& table = pinTable();
    {
        MutexLock lock(table.mutex);
        // The first pin of a path wins; a taken key is left untouched.
        if (!table.folders.contains(key)) {
            table.folders.emplace(key, std::make_pair(duplicate.release(), token));
            return true;
        }
    }
    return false;  // the duplicate closes here, outside the lock
}

std::optional<SessionFolderPin::Lookup> SessionFolderPin::lookup(const std::vector<std::string>& components) {
    // The folder this thread reads comes first: it is the one this thread's
    // paths into it reach.
    if (auto read = SessionFolderReading::lookup(components)) return read;
    auto& table = pinTable();
    MutexLock lock(table.mutex);
    if (table.folders.empty()) return std::nullopt;
    // The deepest session folder is tried first. With five components and the pinned name at index
    // 2, counts 5 and 4 are passed over, count 3 matches, and components 3 and 4 become `below`.
    for (std::size_t count = components.size(); count >= 2; --count) {
        if (!AtomicFile::isSessionFolderName(components[count - 1])) continue;
        const std::filesystem::path folder = AtomicFile::pathFromComponents(components, count);
        const auto it = table.folders.find(folder.string());
        if (it == table.folders.end()) continue;
        // Duplicated while the lock is held, so release cannot close this number in between; the
        // caller's copy then outlives the pin.
        const int duplicate = ::fcntl(it->second.first, F_DUPFD_CLOEXEC, 0);
        if (duplicate < 0) {
            throw AurenError::io("Cannot open folder " + components[count - 1] + ": " + systemReason(errno) + ".");
        }
        return Lookup{UniqueFD(duplicate), folder,
                      std::vector<std::string>(components.begin() + static_cast<std::ptrdiff_t>(count),
                                               components.end())};
    }
    return std::nullopt;
}

}  // namespace auren
