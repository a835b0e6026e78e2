// Folder chains: every folder is opened one component at a time relative to
// its parent, never following a symbolic link; missing folders are made with
// mode 0700 and their creation made durable in the parent.

#include "AurenStorage/Files/FolderChain.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <exception>
#include <unordered_set>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SessionFolderReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::AtomicFile {

namespace {

// With these flags a link or a plain file at the name fails with ELOOP or ENOTDIR, which
// folderOpenError turns into its own message. O_RDONLY is used instead of O_PATH because these
// descriptors are also flushed, given a mode and listed.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Folders whose entry in their parent may not be durable yet: a made folder
// that could be neither removed nor have its parent flushed after a failure.
struct UnsyncedFolders {
    Mutex mutex;
    // discardMadeFolder adds to this set and openFolder takes from it. Device and inode serve as
    // the key, so a folder is recognised whatever path leads to it.
    std::unordered_set<FileIdentity> identities AUREN_GUARDED_BY(mutex);
};

UnsyncedFolders& unsyncedFolders() {
    static UnsyncedFolders set;
    return set;
}

bool unsyncedIsEmpty() {
    auto& set = unsyncedFolders();
    MutexLock lock(set.mutex);
    return set.identities.empty();
}

bool takeUnsynced(const FileIdentity& identity) {
    auto& set = unsyncedFolders();
    MutexLock lock(set.mutex);
    // Testing and erasing in one locked step lets just one of several concurrent walks claim the
    // flush.
    return set.identities.erase(identity) > 0;
}

void addUnsynced(const FileIdentity& identity) {
    auto& set = unsyncedFolders();
    MutexLock lock(set.mutex);
    set.identities.insert(identity);
}

bool isDotEntry(std::string_view name) { return name == "." || name == ".."; }

// canonicalComponents keeps "..", so it is refused here; it would otherwise climb out of the
// folder already opened. A "/" inside a component would let a single openat cross several folders,
// with links followed in all but the last.
bool validChainComponent(std::string_view name) {
    return !name.empty() && !isDotEntry(name) && name.find('/') == std::string_view::npos;
}


// Removes a folder just made after a later step failed; errno is kept.
void discardMadeFolder(const std::string& name, int parent, const std::filesystem::path& parentURL,
                       const SystemEnv& env) {
    // Callers report the failure that led here, and the calls below may overwrite errno.
    const int saved = errno;
    struct stat status {};
    const bool known = ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    const bool removed = unlinkEntry(parent, name, AT_REMOVEDIR, &parentURL, env);
    if (!removed) {
        log().error("Cannot remove folder %{public}s after a failed create: %{public}s", {name, systemReason(errno)});
    }
    // This flush makes the removal durable or, if the removal failed, the creation. Only when
    // neither the removal nor the flush worked is the folder remembered, so that a later walk
    // through it flushes its parent again.
    if (!fsyncFolder(parent, parentURL, env) && !removed && known) addUnsynced(FileIdentity(status));
    errno = saved;
}

// Makes the private folder `name` in `parent` for a chain; the open result
// (-1 with errno set when a concurrent creator's entry cannot be opened).
int makeChainFolder(const std::string& name, int parent, const std::filesystem::path& parentURL,
                    bool syncParents, const SystemEnv& env) {
    const std::filesystem::path url = parentURL / name;
    // The hook runs between the openat that found the name missing and the mkdirat, the gap in
    // which another creator can get in first.
    if (const auto& hook = hooksOf(env).beforeFolderCreate) hook(url);
    bool made = false;
    std::optional<UniqueFD> opened = makeFolder(name, parent, parentURL, 0700, &made, env);
    if (!opened) {
        // Another creator won the race, so its folder is opened as it stands, without the fchmod
        // and the flush below. A failure travels back as -1 with errno for openFolder to report.
        if (!made && errno == EEXIST) return ::openat(parent, name.c_str(), folderFlags);
        if (!made) throw AurenError::io("Cannot create folder " + name + ": " + systemReason(errno) + ".");
        throw folderOpenError(name, errno);
    }
    UniqueFD fd = std::move(*opened);
    // mkdirat masks its mode with the umask: under 0200, the 0700 asked for becomes 0500. fchmod
    // ignores the umask and sets exactly 0700.
    if (::fchmod(fd.get(), 0700) != 0) {
        const int saved = errno;
        fd.reset();
        discardMadeFolder(name, parent, parentURL, env);
        throw AurenError::io("Cannot make folder " + name + " private: " + systemReason(saved) + ".");
    }
    if (syncParents) {
        try {
            // A new entry may be lost in a crash until its parent is flushed. If the flush fails,
            // the folder is taken away again, since a later walk would find it existing and take
            // its entry as durable.
            syncFolder(parent, parentURL, env);
        } catch (...) {
            fd.reset();
            discardMadeFolder(name, parent, parentURL, env);
            throw;
        }
    }
    return fd.release();
}

UniqueFD openAnchor(const std::filesystem::path& path, const std::string& name, bool& missing) {
    // O_NOFOLLOW is left out here, so links are followed in the anchor's path, its last component
    // included. ENOENT is told through missing, so that the caller can answer "not there" without
    // an exception.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return UniqueFD();
        }
        throw folderOpenError(name, errno);
    }
    return UniqueFD(fd);
}

}  // namespace

// Works on the text alone: links are not resolved and ".." stays. "/a//b/./c/" gives "/", "a",
// "b", "c"; a relative "x" in "/home" gives "/", "home", "x"; an empty path gives just "/". The
// result is therefore never empty, which callers rely on when they take back().
std::vector<std::string> canonicalComponents(const std::filesystem::path& url) {
    std::string text = url.string();
    if (!text.empty() && text.front() != '/') {
        std::error_code error;
        // A relative path is taken from "/" when the current folder cannot be read.
        const auto current = std::filesystem::current_path(error);
        text = (error ? std::string("/") : current.string()) + "/" + text;
    }
    std::vector<std::string> components{"/"};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".") components.push_back(part);
        start = end + 1;
    }
    assert(!components.empty() && components.front() == "/");
    return components;
}

// count includes the leading "/": for "/", "a", "b", a count of 2 gives "/a" and a count of 0 or 1
// gives "/". A count beyond the end gives the whole path.
std::filesystem::path pathFromComponents(const std::vector<std::string>& components, std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i < count && i < components.size(); ++i) text += "/" + components[i];
    return text.empty() ? std::filesystem::path("/") : std::filesystem::path(text);
}

std::string canonicalPath(const std::filesystem::path& url) {
    const auto components = canonicalComponents(url);
    return pathFromComponents(components, components.size()).string();
}

std::string displayName(const std::filesystem::path& url) {
    const auto components = canonicalComponents(url);
    return components.back();
}

bool isSessionFolderName(std::string_view name) noexcept {
    constexpr std::string_view suffix = ".auren";
    // The name must be longer than the suffix, so a bare ".auren" is no session folder.
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::optional<UniqueFD> makeFolder(const std::string& name, int parent, const std::filesystem::path& parentURL,
                                   mode_t mode, bool* made, const SystemEnv& env) {
    // made tells the two failures apart: false means mkdirat failed, true means the folder was
    // made but could not be opened and its removal was attempted. errno alone cannot show which
    // call it came from.
    if (made != nullptr) *made = false;
    if (::mkdirat(parent, name.c_str(), mode) != 0) return std::nullopt;
    if (made != nullptr) *made = true;
    // The change is logged as soon as the folder exists, before the open that may fail and lead to
    // its removal.
    if (auto* plan = hooksOf(env).faultPlan) plan->changed(parentURL, name);
    UniqueFD fd;
    if (!injectFault("open " + name + "/", env)) fd.reset(::openat(parent, name.c_str(), folderFlags));
    if (!fd) {
        discardMadeFolder(name, parent, parentURL, env);
        return std::nullopt;
    }
    return fd;
}

AurenError folderOpenError(const std::string& name, int errorNumber) {
    if (errorNumber == ELOOP || errorNumber == ENOTDIR) {
        return AurenError::invalidInput(name + " must be a folder, not a file or a symbolic link.");
    }
    return AurenError::io("Cannot open folder " + name + ": " + systemReason(errorNumber) + ".");
}

std::optional<UniqueFD> openFolder(const std::vector<std::string>& components, int base,
                                   const std::filesystem::path& baseURL, const FolderWalk& walk) {
    const SystemEnv& env = walk.env;
    // The whole chain is checked before anything is opened, so a bad component near the end cannot
    // leave newly made folders behind.
    for (const auto& component : components) {
        if (!validChainComponent(component)) throw AurenError::invalidInput("Invalid folder path.");
    }
    // The walk owns a duplicate, so the caller's base stays open. With no components, that
    // duplicate is the result.
    UniqueFD current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!current) {
        throw AurenError::io("Cannot open folder " + displayName(baseURL) + ": " + systemReason(errno) + ".");
    }
    std::filesystem::path currentURL = canonicalPath(baseURL);
    for (std::size_t index = 0; index < components.size(); ++index) {
        const std::string& name = components[index];
        UniqueFD next(::openat(current.get(), name.c_str(), folderFlags));
        // creatableFrom counts within components, not within the full path; a missing folder
        // before that index ends the walk with nothing.
        if (!next && errno == ENOENT && walk.create && index >= walk.creatableFrom) {
            next.reset(makeChainFolder(name, current.get(), currentURL, walk.syncParents, env));
        }
        if (!next) {
            if (errno == ENOENT) return std::nullopt;
            throw folderOpenError(name, errno);
        }
        // A folder left by an earlier failed create has its entry flushed in the parent before the
        // walk goes on. The test for an empty set comes first to spare the usual walk an fstat for
        // each component.
        if (!unsyncedIsEmpty() && takeUnsynced(FileIdentity::of(next.get()))) {
            syncFolder(current.get(), currentURL, env);
        }
        current = std::move(next);
        currentURL /= name;
    }
    return current;
}

std::optional<UniqueFD> openFolder(const std::filesystem::path& url, bool create, const SystemEnv& env) {
    if (url.empty()) throw AurenError::invalidInput("Folder path must be a file URL.");
    const auto components = canonicalComponents(url);
    if (components.empty() || components.front() != "/") throw AurenError::invalidInput("Invalid folder path.");
    for (std::size_t i = 1; i < components.size(); ++i) {
        // The whole path is checked here because the chain walk sees only what follows the anchor:
        // "/a/../b/c" would otherwise reach open with its ".." intact.
        if (!validChainComponent(components[i])) throw AurenError::invalidInput("Invalid folder path.");
    }

    // A path covered by a pin is walked from the pinned descriptor instead of from its name. The
    // session folder is already open, so creatableFrom is 0 and whatever is in below may be made.
    if (auto pinned = SessionFolderPin::lookup(components)) {
        if (pinned->below.empty()) return std::move(pinned->fd);
        return openFolder(pinned->below, pinned->fd.get(), pinned->folder,
                          FolderWalk{.create = create, .creatableFrom = 0, .syncParents = true, .env = env});
    }

    const std::size_t count = components.size();
    // The root has no parent to serve as anchor: anchorCount would be 0 and the index anchorCount
    // - 1 below would wrap around.
    if (count == 1) {
        UniqueFD root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root) throw folderOpenError("/", errno);
        return root;
    }

    // The anchor is opened by path (links in its own path are followed); the
    // rest is walked as a link-refusing chain from it.
    std::size_t anchorCount = count - 1;
    std::size_t creatableFrom = 0;
    bool sessionAnchor = false;
    // The innermost session folder, the last component included: a session
    // folder is never made here, only folders inside an existing one.
    for (std::size_t i = count; i-- > 1;) {
        // For "/a/M.auren/x/y" the match is at i = 2, so the anchor is "/a" and the chain is
        // "M.auren", "x", "y". With creatableFrom 1, "M.auren" must exist while "x" and "y" may be
        // made, and a link in place of the session folder is refused.
        if (isSessionFolderName(components[i])) {
            anchorCount = i;
            creatableFrom = 1;
            sessionAnchor = true;
            break;
        }
    }
    // Looks for the deepest existing folder above the last component. For "/h/a/b/c" with only
    // "/h" present, prefixes 4 and 3 are missing and 2 is found, so "a", "b" and "c" are made in
    // the chain. If none is found, the anchor stays "/".
    if (!sessionAnchor && create && count >= 3) {
        anchorCount = 1;
        for (std::size_t prefix = count - 1; prefix >= 2; --prefix) {
            struct stat status {};
            // An error other than ENOENT also stops the search, so the walk does not take an
            // unreadable folder for a missing one. stat follows links, so a dangling link counts
            // as missing here and is then refused by the chain.
            if (::stat(pathFromComponents(components, prefix).c_str(), &status) == 0 || errno != ENOENT) {
                anchorCount = prefix;
                break;
            }
        }
    }

    bool missing = false;
    UniqueFD anchor = openAnchor(pathFromComponents(components, anchorCount), components[anchorCount - 1], missing);
    if (missing) return std::nullopt;
    const std::vector<std::string> chain(components.begin() + static_cast<std::ptrdiff_t>(anchorCount),
                                         components.end());
    return openFolder(chain, anchor.get(), pathFromComponents(components, anchorCount),
                      FolderWalk{.create = create, .creatableFrom = creatableFrom, .syncParents = true, .env = env});
}

std::optional<OpenParent> openParentIfPresent(const std::filesystem::path& url, const SystemEnv& env) {
    if (url.empty()) throw AurenError::invalidInput("Invalid file path.");
    const auto components = canonicalComponents(url);
    if (components.size() < 2 || components.back().empty() || isDotEntry(components.back())) {
        throw AurenError::invalidInput("Invalid file path.");
    }
    const std::filesystem::path folder = pathFromComponents(components, components.size() - 1);
    auto fd = openFolder(folder, false, env);
    if (!fd) return std::nullopt;
    return OpenParent{std::move(*fd), components.back(), folder};
}

OpenParent openParent(const std::filesystem::path& url, const SystemEnv& env) {
    auto parent = openParentIfPresent(url, env);
    if (!parent) {
        const auto components = canonicalComponents(url);
        // The message names the direct parent even if a folder higher up is the missing one; for
        // "/f" that parent is "/".
        const std::string name = components.size() > 2 ? components[components.size() - 2] : std::string("/");
        throw AurenError::io("Cannot open folder " + name + ": " + systemReason(ENOENT) + ".");
    }
    return std::move(*parent);
}

std::optional<std::uint16_t> entryType(const std::filesystem::path& url, const SystemEnv& env) {
    // The folder this thread reads is the folder its path reaches.
    if (SessionFolderReading::isReadFolder(url)) return S_IFDIR;
    // Declared outside the branch because folder and name below refer into it; it has to stay
    // alive, and its descriptor open, until fstatat is done.
    std::optional<OpenParent> parent;
    const auto entry = SessionFolderReading::entry(url);
    if (!entry) {
        parent = openParentIfPresent(url, env);
        if (!parent) return std::nullopt;
    }
    const int folder = entry ? entry->folder : parent->fd.get();
    const std::string& name = entry ? entry->name : parent->name;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw AurenError::io("Cannot inspect " + name + ": " + systemReason(errno) + ".");
    }
    // The link itself is inspected, so a symbolic link yields S_IFLNK whatever it points to.
    return static_cast<std::uint16_t>(status.st_mode & S_IFMT);
}

std::optional<std::uint16_t> entryTypeIfKnown(const std::filesystem::path& url, const SystemEnv& env) noexcept {
    try {
        return entryType(url, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isFolder(const std::filesystem::path& url, const SystemEnv& env) noexcept {
    // An empty result compares unequal to S_IFDIR, so a missing entry, a failed inspection and a
    // link to a folder all give false.
    return entryTypeIfKnown(url, env) == S_IFDIR;
}

std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& url, const SystemEnv& env) {
    auto fd = openFolder(url, false, env);
    if (!fd) return std::nullopt;
    std::vector<FolderEntry> result;
    for (const auto& name : entries(fd->get(), displayName(url))) {
        struct stat status {};
        // An entry removed since the names were read is left out instead of failing the whole
        // listing.
        if (::fstatat(fd->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The returned name is made valid UTF-8, so for a name with invalid bytes it differs from
        // the one on disk and cannot be used to open the entry.
        result.push_back({UTF8::replacingInvalidBytes(name), static_cast<std::uint16_t>(status.st_mode & S_IFMT)});
    }
    return result;
}

std::vector<std::string> entries(int folder, const std::string& name) {
    // closedir closes the descriptor given to fdopendir, so a duplicate is used to keep the
    // caller's open. Both share one read position, hence the rewind: without it, a second listing
    // of the same descriptor would start where the first ended.
    const int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) throw AurenError::io("Cannot list " + name + ": " + systemReason(errno) + ".");
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        const int saved = errno;
        ::close(duplicate);
        throw AurenError::io("Cannot list " + name + ": " + systemReason(saved) + ".");
    }
    ::rewinddir(stream);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view entryName(entry->d_name);
        if (isDotEntry(entryName)) continue;
        names.emplace_back(entryName);
    }
    ::closedir(stream);
    return names;
}

std::optional<FileIdentity> identity(const std::string& name, int folder) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw AurenError::io("Cannot inspect " + name + ": " + systemReason(errno) + ".");
    }
    return FileIdentity(status);
}

bool isStillAt(int fd, const std::filesystem::path& url, const SystemEnv& env) noexcept {
    try {
        const auto parent = openParentIfPresent(url, env);
        if (!parent) return false;
        const auto named = identity(parent->name, parent->fd.get());
        // The file behind fd cannot have its inode reused while fd is open, so equal identities
        // mean the same file. A new file put under the old name has another inode and gives false,
        // as does any failure on the way.
        return named && *named == FileIdentity::of(fd);
    } catch (...) {
        return false;
    }
}

SessionFolderPin pinSessionFolder(int fd, const std::filesystem::path& url) {
    if (url.empty()) throw AurenError::invalidInput("Only a session folder can be pinned.");
    const auto components = canonicalComponents(url);
    if (!isSessionFolderName(components.back())) throw AurenError::invalidInput("Only a session folder can be pinned.");
    const std::string key = pathFromComponents(components, components.size()).string();
    // The pin keeps its own duplicate, so the caller may close fd at any time.
    UniqueFD duplicate(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!duplicate) throw AurenError::io("Cannot keep the session folder open: " + systemReason(errno) + ".");
    const UUID token = UUID::random();
    // A key that is already registered is refused, so a second pin cannot replace the first. The
    // token is handed both to the registry and to the returned pin, which ties the two together.
    if (!SessionFolderPin::insert(key, std::move(duplicate), token)) {
        throw AurenError::invalidInput("The session folder " + components.back() + " is already pinned.");
    }
    return SessionFolderPin(url, key, token);
}

}  // namespace auren::AtomicFile
