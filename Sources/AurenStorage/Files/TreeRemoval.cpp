/*
 * Deletes entries through open folder descriptors, so a path swapped while the work runs cannot
 * lead it elsewhere. Both public functions hand single entries to one recursive helper, which
 * removes the contents of a folder before the folder itself. One starts from a path and opens the
 * chain of folders down to the entry; the other starts from a folder the caller already holds open
 * and controls the order in which its entries go. Folders whose entries were removed here at the
 * top level are flushed before success is reported.
 */
#include "AurenStorage/Files/TreeRemoval.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "AurenCore/Text/UTF8.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::AtomicFile {

namespace {

// A name has to be one plain component: "a/b" or ".." would let a descriptor-relative call reach
// outside the folder it was given.
bool validEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Byte order with each byte taken as a signed 8-bit value, a prefix first.
bool signedByteLess(const std::string& a, const std::string& b) {
    // The cast makes the order independent of whether plain char is signed. Byte 0xC3, which
    // begins "é" in UTF-8, counts as -61 and so sorts before "a", which is 97.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<signed char>(x) < static_cast<signed char>(y);
    });
}

AurenError deleteError(const std::string& shown, int errorNumber) {
    return AurenError::io("Cannot delete " + shown + ": " + systemReason(errorNumber) + ".");
}

// Removes one entry of an open folder, recursing into folders; false when it
// was already gone.
bool removeEntry(const std::string& name, int dirfd, const SystemEnv& env) {
    const std::string shown = UTF8::replacingInvalidBytes(name);
    // The entry itself is inspected, not a link's target, so a link to a folder takes the unlink
    // branch below and its target stays untouched.
    struct stat status {};
    if (::fstatat(dirfd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        throw AurenError::io("Cannot inspect " + shown + ": " + systemReason(errno) + ".");
    }
    if (!S_ISDIR(status.st_mode)) {
        if (!unlinkEntry(dirfd, name, 0, nullptr, env)) {
            // Another process may delete the entry between the inspection and the unlink; that
            // counts as already gone, not as a failure.
            if (errno == ENOENT) return false;
            throw deleteError(shown, errno);
        }
        return true;
    }

    // O_NOFOLLOW and O_DIRECTORY make the open fail if a link or a file has taken the folder's
    // place since the inspection.
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw folderOpenError(shown, errno);
    struct stat opened {};
    // The flags cannot tell one folder from another, so the identities are compared before
    // anything inside is touched.
    if (::fstat(fd, &opened) != 0 || FileIdentity(opened) != FileIdentity(status)) {
        ::close(fd);
        throw AurenError::io("Cannot delete " + shown + ": it changed during the delete.");
    }
    // On success the stream owns `fd` and closedir closes it; on failure `fd` is still ours to
    // close.
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        throw AurenError::io("Cannot list " + shown + ": " + systemReason(saved) + ".");
    }
    // The names are gathered before any deletion, because what readdir returns for a folder that
    // changes during the listing is unspecified.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..") continue;
        names.emplace_back(entryName);
    }
    try {
        // The result is ignored, as an inner entry that has already vanished is no obstacle. The
        // stream stays open during the recursion, so each level of nesting holds one descriptor.
        for (const auto& inner : names) removeEntry(inner, ::dirfd(stream), env);
    } catch (...) {
        ::closedir(stream);
        throw;
    }
    ::closedir(stream);
    // An entry added after the listing leaves the folder non-empty, so this fails and throws with
    // the listed contents already deleted.
    if (!unlinkEntry(dirfd, name, AT_REMOVEDIR, nullptr, env)) throw deleteError(shown, errno);
    return true;
}

}  // namespace

bool removeTree(const std::vector<std::string>& components, const std::filesystem::path& base, const SystemEnv& env) {
    if (base.empty() || components.empty() || !std::all_of(components.begin(), components.end(), validEntryName)) {
        throw AurenError::invalidInput("Invalid path to delete.");
    }
    auto baseFD = openFolder(base, false, env);
    if (!baseFD) throw folderOpenError(displayName(base), ENOENT);
    // For components a, b, c the folders a and b are walked below the base, and c is the entry
    // removed from b.
    const std::vector<std::string> leading(components.begin(), components.end() - 1);
    auto holding = openFolder(leading, baseFD->get(), base,
                              FolderWalk{.create = false, .creatableFrom = 0, .syncParents = true, .env = env});
    // A missing folder on the way means there is nothing to delete, while a missing base is an
    // error.
    if (!holding) return false;
    std::filesystem::path holdingURL = canonicalPath(base);
    for (const auto& component : leading) holdingURL /= component;

    const std::string& last = components.back();
    const bool removed = removeEntry(last, holding->get(), env);
    if (removed) {
        if (auto* plan = hooksOf(env).faultPlan) plan->changed(holdingURL, last);
    }
    // The flush also runs when the entry was already gone, so repeating a call whose flush failed
    // can still save the earlier removal.
    if (!fsyncFolder(holding->get(), holdingURL, env)) {
        throw AurenError::io("Cannot save the folder holding " + last + ": " + systemReason(errno) + ".");
    }
    return removed;
}

// Both descriptors stay open and belong to the caller. False can be returned after the contents
// have been deleted, when the name no longer leads to this folder.
bool removeOpenFolder(int folder, const std::string& name, int parent, const std::filesystem::path& parentURL,
                      const std::vector<std::string>& removingLast, const SystemEnv& env) {
    if (!validEntryName(name)) throw AurenError::invalidInput("Invalid path to delete.");
    const std::filesystem::path folderURL = std::filesystem::path(canonicalPath(parentURL)) / name;

    std::vector<std::string> present = entries(folder, name);
    // With entries "b", "lock", "a" and `removingLast` holding "lock", the order becomes "a", "b",
    // "lock". Names in `removingLast` that are not present are skipped.
    std::vector<std::string> order;
    for (const auto& entry : present) {
        if (std::find(removingLast.begin(), removingLast.end(), entry) == removingLast.end()) order.push_back(entry);
    }
    std::sort(order.begin(), order.end(), signedByteLess);
    for (const auto& last : removingLast) {
        if (std::find(present.begin(), present.end(), last) != present.end()) order.push_back(last);
    }

    for (const auto& entry : order) {
        if (removeEntry(entry, folder, env)) {
            if (auto* plan = hooksOf(env).faultPlan) plan->changed(folderURL, UTF8::replacingInvalidBytes(entry));
        }
    }
    // The emptied folder is flushed before its own removal, so the deletions are saved even if the
    // name turns out to lead elsewhere.
    if (!fsyncFolder(folder, folderURL, env)) {
        throw AurenError::io("Cannot save the folder " + name + ": " + systemReason(errno) + ".");
    }
    struct stat opened {};
    if (::fstat(folder, &opened) != 0) throw AurenError::io("Cannot inspect " + name + ": " + systemReason(errno) + ".");
    struct stat byName {};
    if (::fstatat(parent, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        throw AurenError::io("Cannot inspect " + name + ": " + systemReason(errno) + ".");
    }
    // The folder was renamed and something else now has its name; that other entry must not be
    // removed.
    if (FileIdentity(byName) != FileIdentity(opened)) return false;
    if (!unlinkEntry(parent, name, AT_REMOVEDIR, &parentURL, env)) {
        throw AurenError::io("Cannot delete " + name + ": " + systemReason(errno) + ".");
    }
    if (!fsyncFolder(parent, parentURL, env)) {
        throw AurenError::io("Cannot save the folder holding " + name + ": " + systemReason(errno) + ".");
    }
    return true;
}

}  // namespace auren::AtomicFile
