/*
 * Moves a file or folder into a trash folder on its own volume and records where it came from.
 * move picks the home trash when the item is on the same device, otherwise the trash at the top of
 * the item's volume, and passes both cases to moveInto. That claims a free name by creating the
 * info file first and then renames the item, so an item that arrives has its record. Failures are
 * thrown as AurenError with the item's name and the system's reason.
 */
#include "AurenStorage/Files/Trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::Trash {

namespace fs = std::filesystem;

namespace {

// Bounds the search for a free name in moveInto, so a crowded trash ends in an error.
constexpr int mostNames = 10'000;

AurenError trashError(const std::string& name, int errorNumber) {
    return AurenError::io("Cannot move " + name + " to the Trash: " + systemReason(errorNumber) + ".");
}

// A private folder of the user at `path`, made when missing; a link or a
// folder of someone else is refused.
void requireOwnFolder(const fs::path& path, uid_t user, const std::string& shown, const SystemEnv& env) {
    const fs::path parentURL = path.parent_path();
    const UniqueFD parent(::open(parentURL.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) throw trashError(shown, errno);
    bool made = false;
    // A folder that already exists is accepted here and judged by the checks below; a failure
    // after this call made the folder is an error whatever errno says.
    if (!AtomicFile::makeFolder(path.filename().string(), parent.get(), parentURL, 0700, &made, env) &&
        (made || errno != EEXIST)) {
        throw trashError(shown, errno);
    }
    struct stat status {};
    // lstat looks at the entry itself, so a link fails the folder test even when it leads to a
    // folder.
    if (::lstat(path.c_str(), &status) != 0) throw trashError(shown, errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != user) {
        throw AurenError::io("Cannot move " + shown + " to the Trash: " + path.filename().string() +
                             " is not a private folder.");
    }
}

// "<stem>.<n><extension>": the second and later names tried for `name`.
std::string numberedName(const std::string& name, int number) {
    // The first try keeps the name. For number 2, "notes.txt" becomes "notes.2.txt" and "a.tar.gz"
    // becomes "a.tar.2.gz", since only the last dot counts.
    if (number == 1) return name;
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".profile" becomes ".profile.2", as
    // "README" becomes "README.2".
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(number);
    return name.substr(0, dot) + "." + std::to_string(number) + name.substr(dot);
}

std::string percentEncoded(const std::string& path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // A plain char may be negative, which would break the shift and the table index below.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            // The high four bits come first: a space, 0x20, becomes "%20", and a "%" in the name
            // becomes "%25", so decoding gives back the same bytes.
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

dev_t deviceOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw trashError(path.filename().string(), errno);
    return status.st_dev;
}

// The device of `path`, or of its nearest existing ancestor.
dev_t deviceOfNearest(fs::path path) {
    struct stat status {};
    while (::stat(path.c_str(), &status) != 0) {
        // The root is its own parent, as is an empty path, so the climb ends here when nothing
        // could be read.
        if (path == path.parent_path()) throw trashError(path.string(), errno);
        path = path.parent_path();
    }
    return status.st_dev;
}

}  // namespace

fs::path homeTrash(const Environment& environment) { return AurenPaths::userDataFolder(environment) / "Trash"; }

// Climbs from `path` as long as the parent is on the same device. With a volume mounted at
// /mnt/usb, /mnt/usb/a/b goes up to /mnt/usb and stops, because /mnt is on another device.
fs::path topDirectory(const fs::path& path) {
    std::error_code error;
    // Links are resolved first, so that each parent_path is the folder's real parent.
    fs::path current = fs::canonical(path, error);
    if (error) throw trashError(path.filename().string(), error.value());
    const dev_t device = deviceOf(current);
    while (current != current.parent_path() && deviceOf(current.parent_path()) == device) {
        current = current.parent_path();
    }
    return current;
}

fs::path volumeTrash(const fs::path& top, uid_t user, const SystemEnv& env) {
    const std::string uid = std::to_string(user);
    // An administrator's shared ".Trash" counts only as a real folder with the sticky bit.
    struct stat shared {};
    if (::lstat((top / ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
        const fs::path own = top / ".Trash" / uid;
        try {
            requireOwnFolder(own, user, top.filename().string(), env);
            return own;
        } catch (const AurenError&) {
            // Not usable: the per-user trash folder of the volume takes its place.
        }
    }
    // A refusal of this second choice is not caught: it reaches the caller as the failure of the
    // move.
    const fs::path own = top / (".Trash-" + uid);
    requireOwnFolder(own, user, top.filename().string(), env);
    return own;
}

// Builds the text of the info file. The path is percent-encoded, so a line break in a name cannot
// start a new line of the file; the date is local time without a zone.
std::string trashInfo(const std::string& originalPath, Date deletedAt) {
    // to_time_t takes the system clock's own duration, hence the cast from Date's.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(deletedAt));
    std::tm local {};
    ::localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(originalPath) + "\nDeletionDate=" + date + "\n";
}

fs::path moveInto(const fs::path& url, const fs::path& trash, const std::string& originalPath, Date deletedAt,
                  const SystemEnv& env) {
    const std::string name = AtomicFile::displayName(url);
    const uid_t user = ::getuid();
    // The order matters: each call opens the parent of its folder, so the trash must exist before
    // "files" and "info" inside it.
    requireOwnFolder(trash, user, name, env);
    requireOwnFolder(trash / "files", user, name, env);
    requireOwnFolder(trash / "info", user, name, env);
    const std::string info = trashInfo(originalPath, deletedAt);
    const fs::path infoURL = trash / "info";
    const fs::path filesURL = trash / "files";
    const UniqueFD infoFolder(::open(infoURL.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const UniqueFD filesFolder(::open(filesURL.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!infoFolder || !filesFolder) throw trashError(name, errno);
    // Made absolute so that a bare file name still has a parent folder to open.
    const fs::path source = fs::absolute(url);
    const fs::path sourceFolder = source.parent_path();
    const UniqueFD sourceParent(::open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceParent) throw trashError(name, errno);
    const std::string sourceName = source.filename().string();
    // Takes the info file away again after a later step failed.
    const auto removeInfo = [&](const std::string& infoName) {
        AtomicFile::unlinkEntry(infoFolder.get(), infoName, 0, &infoURL, env);
    };

    // Each round tries one name for both files. If "a.txt.trashinfo" exists, the exclusive
    // creation fails with EEXIST and the next round tries "a.2.txt.trashinfo" and "a.2.txt".
    for (int number = 1; number <= mostNames; ++number) {
        const std::string candidate = numberedName(name, number);
        const std::string infoName = candidate + ".trashinfo";
        // Creating the info file exclusively claims the name.
        UniqueFD infoFile(::openat(infoFolder.get(), infoName.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile) {
            if (errno == EEXIST) continue;
            throw trashError(name, errno);
        }
        try {
            AtomicFile::writeAll(info, infoFile.get(), std::nullopt, env);
        } catch (const AurenError&) {
            const int saved = errno;
            removeInfo(infoName);
            throw trashError(name, saved);
        }
        // The record is flushed before the item moves, so the item does not reach the Trash ahead
        // of it.
        if (!AtomicFile::flushFile(infoFile.get(), infoName, env)) {
            // Saved first, because unlinking the info file may change errno.
            const int saved = errno;
            removeInfo(infoName);
            throw trashError(name, saved);
        }
        infoFile.reset();
        const int error = AtomicFile::renameEntry(sourceParent.get(), sourceName, sourceFolder, filesFolder.get(),
                                                  candidate, filesURL, true, name, env);
        if (error == 0) {
            // The item is in the Trash; a folder that cannot be flushed is
            // said, while the item stays where it is.
            if (!AtomicFile::fsyncFolder(filesFolder.get(), filesURL, env) ||
                !AtomicFile::fsyncFolder(infoFolder.get(), infoURL, env)) {
                AtomicFile::log().error("Moved %{public}s to the Trash, but cannot save the Trash folder: %{public}s",
                                        {name, systemReason(errno)});
            }
            return filesURL / candidate;
        }
        // The claim is dropped on every failed rename, also before another name is tried, so no
        // record stays behind without its item.
        removeInfo(infoName);
        if (error == EEXIST) continue;  // a file left without its info: try the next name
        throw trashError(name, error);
    }
    // Reached only when every numbered name was taken.
    throw trashError(name, EEXIST);
}

fs::path move(const fs::path& url, const Environment& environment, const SystemEnv& env) {
    const std::string name = AtomicFile::displayName(url);
    struct stat entry {};
    // lstat takes the device of the entry itself, so a link is moved as a link, even one whose
    // target is gone.
    if (::lstat(url.c_str(), &entry) != 0) throw trashError(name, errno);
    std::error_code error;
    // Only the parent is resolved: making the whole path canonical would replace a link by its
    // target and move that instead.
    const fs::path parent = fs::canonical(fs::absolute(url).parent_path(), error);
    if (error) throw trashError(name, error.value());
    const fs::path original = parent / name;
    const Date now = env.wallNow();

    const fs::path home = homeTrash(environment);
    // A rename cannot cross devices, so the device decides which trash is used. The home trash may
    // not exist yet, and its nearest existing ancestor then shows where it would be made.
    if (deviceOfNearest(home) == entry.st_dev) {
        try {
            // Only the folder above is made here; moveInto makes the trash folder itself and
            // checks its owner.
            AtomicFile::ensurePrivateDirectory(home.parent_path(), env);
        } catch (const AurenError& failure) {
            throw AurenError::io("Cannot move " + name + " to the Trash: " + failure.message());
        }
        return moveInto(original, home, original.string(), now, env);
    }
    // Another volume: its own trash, with the path relative to its top folder.
    const fs::path top = topDirectory(parent);
    const fs::path trash = volumeTrash(top, ::getuid(), env);
    // With the top folder /mnt/usb, /mnt/usb/a/b.txt is recorded as "a/b.txt", which stays right
    // when the volume is mounted elsewhere.
    return moveInto(original, trash, original.lexically_relative(top).string(), now, env);
}

}  // namespace auren::Trash
