/*
 * Explains in a sentence why an output's folder cannot be reached, or returns none when it finds
 * no such reason. The search starts at the folder and climbs towards the root until something
 * exists, collecting the missing names on the way. Links whose target is gone are followed by
 * hand, and each path arrived at is also compared with the folders where removable volumes are
 * mounted. None does not promise that the folder exists: one that is merely missing gives none as
 * well.
 */
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

std::string withoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The reentrant look-up: the Reading list's writes and its file steps ask
// from several threads at once, and getpwuid shares one buffer.
std::string userName() {
    passwd record{};
    passwd* entry = nullptr;
    char buffer[4096];
    // Any failure, including a record too large for the buffer, falls through to USER. An empty
    // name in the end makes `volumesFolders` return no folders.
    if (::getpwuid_r(::geteuid(), &record, buffer, sizeof buffer, &entry) == 0 && entry != nullptr &&
        entry->pw_name != nullptr)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"); user != nullptr) return user;
    return {};
}


// "/a" gives "/", and a name without a slash gives an empty string; the climb in
// `unreachableFolder` stops at either.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withMissing(std::string path, const std::vector<std::string>& missing) {
    // The names were collected from the deepest upwards, so they are added in reverse: "/x" with
    // "c", "b" gives "/x/b/c".
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) path += "/" + *name;
    return path;
}

std::optional<std::string> disconnectedVolume(const std::string& path, const FolderProbe& probe) {
    for (const std::string& volumes : ReadingOutput::volumesFolders()) {
        // The added slash keeps "/media/anna" from matching "/media/ann". For
        // "/media/ann/Disk/Books" the name is "Disk", and "/media/ann/Disk" is the path that must
        // be a mount point.
        if (volumes.empty() || path.rfind(volumes + "/", 0) != 0) continue;
        const std::string rest = path.substr(volumes.size() + 1);
        const std::string name = rest.substr(0, rest.find('/'));
        if (!name.empty() && !probe.isMountPoint(volumes + "/" + name))
            return "the drive or share \u201C" + name + "\u201D is not connected";
    }
    return std::nullopt;
}

std::optional<std::string> unreachableFolder(const std::string& folder, int links, const FolderProbe& probe) {
    // Asked before any stat, because a leftover folder at the mount point could exist and look
    // usable while the volume is absent.
    if (std::optional<std::string> reason = disconnectedVolume(folder, probe)) return reason;
    std::vector<std::string> missing;
    std::string current = folder;
    for (;;) {
        const int failure = probe.stat(current);
        if (failure == 0) {
            // An existing part may lead through a link into a volumes folder, which the spelled
            // path does not show, so the real path is tested with the missing names put back.
            if (const std::optional<std::string> real = probe.realPath(current); real && *real != current) {
                if (std::optional<std::string> reason = disconnectedVolume(withMissing(*real, missing), probe))
                    return reason;
            }
            if (current == folder) return std::nullopt;
            // Reached only when something below `current` is missing: on an automounter's file
            // system that means a share that did not mount, elsewhere just a folder not yet
            // created.
            if (probe.isAutomounted(current))
                return "the network share that holds " + ReadingOutput::homeAbbreviated(folder) + " is not connected";
            return std::nullopt;
        }
        // Only a missing entry lets the climb go on; another error, such as a denied permission,
        // is reported for the very path where it occurred.
        if (failure != ENOTDIR && failure != ENOENT)
            return ReadingOutput::homeAbbreviated(current) + " cannot be reached (" + systemReason(failure) + ")";
        // stat follows links, so a link to an unplugged drive looks missing although the link is
        // there. Its target is examined instead, with a relative one placed under the link's own
        // folder. `links` runs from 0 to 7, so at most eight are followed and a loop of links
        // ends.
        if (links <= 7) {
            if (const std::optional<std::string> target = probe.linkTarget(current)) {
                std::string followed = *target;
                if (followed.empty() || followed.front() != '/') {
                    const std::string parent = folderOf(current);
                    followed = (parent == "/" ? std::string{} : parent) + "/" + followed;
                }
                return unreachableFolder(withMissing(followed, missing), links + 1, probe);
            }
        }
        if (current == "/" || current.empty()) return std::nullopt;
        missing.push_back(lastComponentOf(current));
        current = folderOf(current);
    }
}

}  // namespace

namespace ReadingOutput {

std::string homeAbbreviated(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return path;
    const std::string folder = withoutTrailingSlashes(home);
    // With HOME at the root, every absolute path would otherwise start with "~". The slash in the
    // prefix test below leaves "/home/anna" alone when HOME is "/home/ann".
    if (folder == "/") return path;
    if (path == folder) return "~";
    if (path.rfind(folder + "/", 0) == 0) return "~" + path.substr(folder.size());
    return path;
}

std::vector<std::string> volumesFolders() {
    // A bound override replaces both per-user folders and skips the user look-up. Trailing slashes
    // go because `disconnectedVolume` adds its own.
    if (const std::optional<std::string>& bound = ReadingOverrides::current().volumesFolder)
        return {withoutTrailingSlashes(*bound)};
    const std::string user = userName();
    if (user.empty()) return {};
    return {"/media/" + user, "/run/media/" + user};
}

std::optional<std::string> unreachableReason(const std::string& file, const FolderProbe& probe) {
    // Only the folder is judged, so an output file that does not exist yet is no reason by itself.
    // The link count starts at 0 for each question.
    return unreachableFolder(folderOf(file), 0, probe);
}

}  // namespace ReadingOutput

}  // namespace auren
