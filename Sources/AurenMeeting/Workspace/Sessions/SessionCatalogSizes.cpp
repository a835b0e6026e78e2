#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Sessions/FolderListings.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::SessionCatalog {

namespace {

constexpr int stampWalkFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A directory that is not read: a link or any other entry that is not a
// directory is refused as with the flags above.
constexpr int stampWalkKeptFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One walk over a folder tree: every entry's name and status fed to the
// stamp in the order its directory lists them, the bytes of the regular
// files added up, never following a link. Directories are read with
// getdents64 straight from their descriptors. With the listings of an
// earlier walk, a directory they hold for is not read again: its kept names
// are looked at, and one whose entries were all folders is not even opened,
// each of them being opened from its parent through both names. The walk
// keeps the listings of the directories it reads.
class CatalogStampWalk {
public:
    CatalogStampWalk(FolderStampHasher& stamp, Date start, bool keeping, const FolderListings* previous)
        : stamp_(stamp), start_(start), keeping_(keeping), previous_(previous) {}

    // A walk for the bytes alone: nothing is fed to the stamp, and an entry
    // whose directory gives its type is looked at only for what counts (a
    // regular file's size; a folder is opened straight away, a link or other
    // entry passed over).
    void countOnly() { stamped_ = false; }

    // The bytes below the open directory `descriptor` (which stays the
    // caller's) whose entries are at `depth`; `own` is its status when known
    // (needed to take or keep its names), `derived` receives the bytes below
    // an entry named "derived" in it.
    std::int64_t directory(int descriptor, int depth, const struct stat* own, std::int64_t* derived) {
        const FolderListings::Directory* kept =
            own != nullptr && previous_ != nullptr ? previous_->find(*own, start_) : nullptr;
        if (kept != nullptr) return walkKept(descriptor, depth, *kept, derived);
        return read(descriptor, depth, own, derived);
    }

    // The bytes below the session folder `path` (its name) of the directory
    // `base`, from its kept listing `top`, when every directory below it
    // holds for a kept listing too: each entry is looked at by its path from
    // `base` and no directory is opened. Nothing as soon as a directory would
    // have to be read. A path resolves the directories on the way as they
    // are when it is looked at, so the session folder and every directory
    // whose entries were passed through are looked at afterwards: one that
    // was replaced, or had an entry replaced, has another inode or a newer
    // status-change time (a kept directory's lies well in the past), and the
    // walk then gives nothing as well. The session folder must then still
    // be the one `top` was kept for.
    std::optional<std::int64_t> byPath(int base, std::string path, const FolderListings::Directory& top,
                                       std::int64_t* derived) {
        std::vector<PathCheck> checks;
        std::int64_t total = 0;
        const std::string folder = path;
        path += '/';
        const struct stat lookedAtBelow {};  // the session folder is looked at on its own
        PathWalk walk{base, path, checks};
        if (!keptByPath(walk, {.depth = 0, .kept = top, .own = lookedAtBelow, .checked = true}, derived, total)) {
            return std::nullopt;
        }
        // Deepest first: the session folder itself is looked at last.
        for (auto check = checks.rbegin(); check != checks.rend(); ++check) {
            struct stat now {};
            if (::fstatat(base, check->path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                !sameDirectory(now, check->status)) {
                return std::nullopt;
            }
        }
        struct stat now {};
        if (::fstatat(base, folder.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(now.st_mode) ||
            keptFor(now) != &top) {
            return std::nullopt;
        }
        return total;
    }

    // The listings to keep after this walk of the folder with status `top`:
    // none when it keeps none or read no directory (those it had still hold).
    std::shared_ptr<const FolderListings> listings(const struct stat* top) {
        if (!keeping_ || !readAny_) return nullptr;
        std::vector<FolderListings::Directory> directories = std::move(read_);
        for (const auto* kept : reused_) directories.push_back(*kept);
        return std::make_shared<const FolderListings>(std::move(directories), top);
    }

private:
    const FolderListings::Directory* keptFor(const struct stat& status) const {
        return previous_ != nullptr ? previous_->find(status, start_) : nullptr;
    }

    void feed(std::string_view name, const struct stat& status) {
        stamp_.feed(name.size() + 1, 8);
        stamp_.feed(name);
        stamp_.feed(static_cast<std::uint64_t>(status.st_mode), 2);
        stamp_.feed(static_cast<std::uint64_t>(status.st_ino), 8);
        stamp_.feed(static_cast<std::uint64_t>(status.st_size), 8);
        stamp_.feed(static_cast<std::uint64_t>(status.st_mtim.tv_sec), 8);
        stamp_.feed(static_cast<std::uint64_t>(status.st_mtim.tv_nsec), 8);
        stamp_.feed(static_cast<std::uint64_t>(status.st_ctim.tv_sec), 8);
        stamp_.feed(static_cast<std::uint64_t>(status.st_ctim.tv_nsec), 8);
    }

    // A directory passed through by path, with its status when first seen.
    struct PathCheck {
        std::string path;
        struct stat status;
    };

    static bool sameTime(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    static bool sameDirectory(const struct stat& a, const struct stat& b) {
        return S_ISDIR(a.st_mode) && a.st_mode == b.st_mode && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
               sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
    }

    // A walk by path: the directory the paths start from, the path of the
    // directory being looked at (ending in a slash), and the directories
    // passed through so far.
    struct PathWalk {
        int base;
        std::string& path;
        std::vector<PathCheck>& checks;
    };

    // A kept directory on a walk by path: its kept listing, its status, the
    // depth of its entries and whether it is among the walk's checks already.
    struct KeptDirectory {
        int depth = 0;
        const FolderListings::Directory& kept;
        const struct stat& own;
        bool checked = false;
    };

    // The entries of the kept directory at `walk.path` (ending in a slash)
    // of `walk.base`, with status `own`, at `depth`, looked at by path as
    // `walkKept` looks at them from a descriptor; false when a directory
    // below has no kept listing. A directory one of whose entries is passed
    // through on the way to another is added to `walk.checks` (unless
    // `checked` says it is in already): the entry replaced by a link would
    // change it.
    bool keptByPath(PathWalk& walk, const KeptDirectory& directory, std::int64_t* derived, std::int64_t& total) {
        const int base = walk.base;
        std::string& path = walk.path;
        std::vector<PathCheck>& checks = walk.checks;
        const int depth = directory.depth;
        const FolderListings::Directory& kept = directory.kept;
        const struct stat& own = directory.own;
        bool checked = directory.checked;
        const std::size_t prefix = path.size();
        for (const auto& name : kept.names) {
            path.resize(prefix);
            path += name;
            struct stat status {};
            if (::fstatat(base, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            feed(name, status);
            if (S_ISREG(status.st_mode)) {
                total += status.st_size;
                continue;
            }
            if (!S_ISDIR(status.st_mode) || depth >= stampWalkDepthLimit) continue;
            const auto* below = keptFor(status);
            if (below == nullptr) return false;
            if (!checked) {
                checks.push_back(PathCheck{path.substr(0, prefix - 1), own});
                checked = true;
            }
            path += '/';
            std::int64_t bytes = 0;
            if (!keptByPath(walk, {.depth = depth + 1, .kept = *below, .own = status}, nullptr, bytes)) return false;
            if (derived != nullptr && name == "derived") *derived = bytes;
            total += bytes;
        }
        path.resize(prefix);
        return true;
    }

    // A directory whose kept names still hold: each is looked at, none read.
    std::int64_t walkKept(int descriptor, int depth, const FolderListings::Directory& kept, std::int64_t* derived) {
        if (keeping_) reused_.push_back(&kept);
        std::int64_t total = 0;
        for (const auto& name : kept.names) total += entry(descriptor, name, depth, derived);
        return total;
    }

    std::int64_t read(int descriptor, int depth, const struct stat* own, std::int64_t* derived) {
        readAny_ = true;
        const auto buffer = std::make_unique_for_overwrite<char[]>(Steps::catalogReadBufferSize);
        ssize_t filled = ::getdents64(descriptor, buffer.get(), Steps::catalogReadBufferSize);
        if (filled < 0) {
            stamp_.feed(static_cast<std::uint64_t>(depth), 8);
            return 0;
        }
        const bool keep = keeping_ && own != nullptr && FolderListings::settles(*own, start_);
        std::vector<std::string> names;
        bool onlyFolders = true;
        std::int64_t total = 0;
        while (filled > 0) {
            for (ssize_t offset = 0; offset < filled;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (keep) names.emplace_back(name);
                bool folder = false;
                if (!stamped_ && entry->d_type != DT_UNKNOWN) {
                    total += counted(descriptor, name, entry->d_type, depth, derived);
                    continue;
                }
                total += this->entry(descriptor, name, depth, derived, &folder);
                onlyFolders = onlyFolders && folder;
            }
            filled = ::getdents64(descriptor, buffer.get(), Steps::catalogReadBufferSize);
        }
        // A listing cut short by an error is not kept.
        if (keep && filled == 0) {
            read_.push_back(FolderListings::Directory{static_cast<std::uint64_t>(own->st_dev),
                                                      static_cast<std::uint64_t>(own->st_ino), own->st_mtim,
                                                      own->st_ctim, start_, std::move(names), onlyFolders});
        }
        return total;
    }

    // The bytes of the entry `name` (NUL-terminated) of the directory
    // `parent`, at `depth`, of the type `type` its directory gives, on a
    // walk that keeps no stamp. An entry that is no longer of that type is
    // looked at as any other.
    std::int64_t counted(int parent, std::string_view name, unsigned char type, int depth, std::int64_t* derived) {
        if (type == DT_DIR) {
            if (depth >= stampWalkDepthLimit) return 0;
            const UniqueFD child(::openat(parent, name.data(), stampWalkFolderFlags));
            if (child) {
                const std::int64_t below = read(child.get(), depth + 1, nullptr, nullptr);
                if (derived != nullptr && name == "derived") *derived = below;
                return below;
            }
            if (errno != ENOTDIR && errno != ELOOP) return 0;
        } else if (type != DT_REG) {
            return 0;
        }
        return entry(parent, name, depth, derived);
    }

    // One entry of the directory `parent`, at `depth`; `name` is
    // NUL-terminated. `folder` is set when the entry is a folder.
    std::int64_t entry(int parent, std::string_view name, int depth, std::int64_t* derived, bool* folder = nullptr) {
        struct stat status {};
        if (::fstatat(parent, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) return 0;
        if (stamped_) feed(name, status);
        if (S_ISREG(status.st_mode)) return status.st_size;
        if (!S_ISDIR(status.st_mode)) return 0;
        if (folder != nullptr) *folder = true;
        if (depth >= stampWalkDepthLimit) return 0;
        const auto* kept = keptFor(status);
        std::int64_t below = 0;
        if (kept != nullptr && kept->onlyFolders && throughNames_) {
            below = walkThrough(parent, name, depth + 1, *kept);
        } else {
            // The status seen here names a kept listing: the directory is not
            // read, only its entries are looked at, so a path descriptor does.
            const UniqueFD child(::openat(parent, name.data(), kept != nullptr ? stampWalkKeptFolderFlags
                                                                                : stampWalkFolderFlags));
            if (!child) return 0;
            if (kept != nullptr) {
                below = walkKept(child.get(), depth + 1, *kept, nullptr);
            } else {
                // Kept names belong to the directory actually read.
                struct stat childStatus {};
                const bool known = keeping_ && ::fstat(child.get(), &childStatus) == 0;
                below = read(child.get(), depth + 1, known ? &childStatus : nullptr, nullptr);
            }
        }
        if (derived != nullptr && name == "derived") *derived = below;
        return below;
    }

    // The kept directory `folderName` of `parent`, whose entries (at `depth`)
    // were all folders: each is opened from `parent` as "folderName/entry",
    // refusing a link at either step and staying below `parent`, and looked
    // at through its own descriptor. Should a step fail (the entry gone or
    // no longer a folder), the directory itself is opened and the remaining
    // entries are looked at from it.
    std::int64_t walkThrough(int parent, std::string_view folderName, int depth,
                             const FolderListings::Directory& kept) {
        if (keeping_) reused_.push_back(&kept);
        std::string path(folderName);
        path += '/';
        const std::size_t prefix = path.size();
        UniqueFD opened;
        std::int64_t total = 0;
        for (const auto& name : kept.names) {
            if (!opened) {
                path.resize(prefix);
                path += name;
                open_how how{};
                how.flags = stampWalkKeptFolderFlags;
                how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
                const UniqueFD child(static_cast<int>(::syscall(SYS_openat2, parent, path.c_str(), &how, sizeof how)));
                if (!child && errno == ENOSYS) throughNames_ = false;
                struct stat status {};
                if (child && ::fstat(child.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
                    feed(name, status);
                    total += below(child.get(), status, depth);
                    continue;
                }
                opened.reset(::openat(parent, folderName.data(), stampWalkKeptFolderFlags));
                if (!opened) return total;
            }
            total += entry(opened.get(), name, depth, nullptr);
        }
        return total;
    }

    // The bytes below a folder entry at `depth`, open as `folder` (a path
    // descriptor) with `status`.
    std::int64_t below(int folder, const struct stat& status, int depth) {
        if (depth >= stampWalkDepthLimit) return 0;
        if (const auto* kept = keptFor(status)) return walkKept(folder, depth + 1, *kept, nullptr);
        const UniqueFD readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable) return 0;
        return read(readable.get(), depth + 1, keeping_ ? &status : nullptr, nullptr);
    }

    FolderStampHasher& stamp_;
    Date start_;
    bool keeping_;
    const FolderListings* previous_;
    std::vector<const FolderListings::Directory*> reused_;
    std::vector<FolderListings::Directory> read_;
    bool readAny_ = false;
    bool throughNames_ = true;  // false where the system has no openat2
    bool stamped_ = true;
};

}  // namespace

std::int64_t treeBytes(int descriptor, int depth, FolderStampHasher& stamp) {
    const UniqueFD owned(descriptor);
    CatalogStampWalk walk(stamp, Date{}, false, nullptr);
    return walk.directory(owned.get(), depth, nullptr, nullptr);
}

FolderSizes sizes(const std::filesystem::path& session) {
    const UniqueFD folder(::open(session.c_str(), stampWalkFolderFlags));
    if (!folder) return FolderSizes{};
    return Steps::walkFolder(folder.get(), Date{}, nullptr, nullptr).sizes;
}

namespace Steps {

FolderWalk walkFolder(int folder, Date walkStart, const struct stat* own, const FolderListings* previous) {
    FolderStampHasher stamp;
    CatalogStampWalk walk(stamp, walkStart, own != nullptr, previous);
    FolderWalk result;
    result.sizes.bytes = walk.directory(folder, 0, own, &result.sizes.derived);
    result.sizes.stamp = stamp.finish();
    result.listings = walk.listings(own);
    return result;
}

FolderSizes folderSizes(int folder) {
    FolderStampHasher stamp;
    CatalogStampWalk walk(stamp, Date{}, false, nullptr);
    walk.countOnly();
    FolderSizes sizes;
    sizes.bytes = walk.directory(folder, 0, nullptr, &sizes.derived);
    return sizes;
}

std::optional<FolderSizes> walkKeptFolder(int root, const std::string& name, Date walkStart,
                                          const FolderListings& previous) {
    const FolderListings::Directory* top = previous.top();
    if (top == nullptr) return std::nullopt;
    FolderStampHasher stamp;
    CatalogStampWalk walk(stamp, walkStart, false, &previous);
    FolderSizes sizes;
    const auto bytes = walk.byPath(root, name, *top, &sizes.derived);
    if (!bytes) return std::nullopt;
    sizes.bytes = *bytes;
    sizes.stamp = stamp.finish();
    return sizes;
}

}  // namespace Steps

}  // namespace auren::SessionCatalog
