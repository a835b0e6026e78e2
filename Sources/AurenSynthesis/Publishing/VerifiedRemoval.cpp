/*
 * Takes a file off its path in stages: rename it into a fresh folder in the same parent, test it
 * there, then dispose of it or rename it back. removeIfIdentical checks the identity before the
 * move and hands removeVerified a test that checks it again afterwards. What the test or dispose
 * step throws is turned into a Failed outcome once the file's return has been attempted, so
 * callers read one result instead of catching.
 */
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::ExclusivePublisher {

std::optional<std::string> Removal::keptAt() const {
    if (const auto* notMatching = std::get_if<NotMatching>(&outcome)) return notMatching->keptAt;
    if (const auto* failed = std::get_if<Failed>(&outcome)) return failed->keptAt;
    return std::nullopt;
}

// Only the length of the UUID matters here, so one is made once and measured: 14 for the prefix,
// 36 for the UUID and 8 for ".partial" give 58.
std::size_t removalNameLength() {
    static const std::size_t length =
        removalPrefix.size() + newUUIDString().size() + std::string_view(".partial").size();
    return length;
}

void removeFile(const std::filesystem::path& path, const SystemEnv& env) {
    if (env.files.remove(AT_FDCWD, path.c_str(), 0) == 0 || errno == ENOENT) return;
    throw AurenError::io("Could not remove " + path.string() + ": " + systemReason(errno));
}

// `folder` + "/" + `name`, byte for byte.
static std::string removalJoined(const std::string& folder, const std::string& name) {
    // A file directly under the root has the parent "/", which must give "/name" and not "//name".
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Whether renameat2 refused its flags as something this file system does not do.
static bool removalRenameUnsupported(int error) noexcept {
    return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// Puts the file at `aside` back at `path` without replacing anything there,
// then takes the removal folder away unless the file is still in it. Where
// it was stranded, if it was.
static std::optional<std::string> removalPutBack(const std::string& aside, const std::string& path,
                                                 const std::string& folder, const SystemEnv& env) {
    bool stranded = false;
    // If another file has taken the name meanwhile, this rename fails and the newcomer stays; the
    // moved file is then reported as stranded.
    if (env.files.rename(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        // Only a refused flag leads to the link fallback. If the link is made but the aside name
        // cannot be removed, the file has both names and still counts as stranded.
        if (removalRenameUnsupported(errno)) {
            // A second name never replaces either; then the aside one goes.
            stranded = env.files.link(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), 0) != 0 ||
                       env.files.remove(AT_FDCWD, aside.c_str(), 0) != 0;
        } else {
            stranded = true;
        }
    }
    // AT_REMOVEDIR takes away only an empty folder, so a stranded file keeps its folder.
    env.files.remove(AT_FDCWD, folder.c_str(), AT_REMOVEDIR);
    if (stranded) return aside;
    return std::nullopt;
}

Removal removeVerified(const std::filesystem::path& path, const std::optional<std::string>& token,
                       const MatchTest& matches, const DisposeStep& dispose, const SystemEnv& env) {
    const std::string original = path.string();
    std::string parent = path.parent_path().string();
    // A bare name such as "a.txt" has no parent path; "." puts the folder in the current
    // directory.
    if (parent.empty()) parent = ".";
    const std::string folder =
        removalJoined(parent, token ? *token : std::string(removalPrefix) + newUUIDString());
    // Nothing has been moved yet, so a failure here leaves the file untouched.
    if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) != 0) return Removal::failed(systemReason(errno));

    const std::string aside = removalJoined(folder, path.filename().string());
    if (env.files.rename(AT_FDCWD, original.c_str(), AT_FDCWD, aside.c_str(), 0) != 0) {
        // Saved first, because removing the folder can overwrite errno.
        const int error = errno;
        env.files.remove(AT_FDCWD, folder.c_str(), AT_REMOVEDIR);
        if (error == ENOENT) return Removal::absent();
        return Removal::failed(systemReason(error));
    }

    bool matched = false;
    try {
        // The test gets the path inside the folder, so its answer is about the very file that
        // would be disposed of.
        matched = matches(aside);
    } catch (...) {
        const std::string reason = errorDescription(std::current_exception());
        return Removal::failed(reason, removalPutBack(aside, original, folder, env));
    }
    if (!matched) return Removal::notMatching(removalPutBack(aside, original, folder, env));
    try {
        if (dispose) {
            dispose(aside);
        } else {
            removeFile(aside, env);
        }
    } catch (...) {
        const std::string reason = errorDescription(std::current_exception());
        return Removal::failed(reason, removalPutBack(aside, original, folder, env));
    }
    env.files.remove(AT_FDCWD, folder.c_str(), AT_REMOVEDIR);
    return Removal::removed();
}

Removal removeIfIdentical(const std::filesystem::path& path, const FileIdentity& expected, const SystemEnv& env,
                          const std::optional<std::string>& token, const DisposeStep& dispose) {
    std::optional<FileIdentity> found;
    try {
        found = FileIdentity::lookup(path);
    } catch (...) {
        return Removal::failed(errorDescription(std::current_exception()));
    }
    if (!found) {
        struct stat status {};
        // lstat does not follow links, so a dangling symbolic link counts as something standing
        // there and is left alone.
        if (::lstat(path.c_str(), &status) != 0) return Removal::absent();
        return Removal::notMatching();
    }
    if (!(*found == expected)) return Removal::notMatching();
    // The file at the path can be swapped between the first lookup and the rename, so the moved
    // file is looked up again.
    const MatchTest matches = [&expected](const std::filesystem::path& aside) {
        const auto moved = FileIdentity::lookup(aside);
        return moved.has_value() && *moved == expected;
    };
    return removeVerified(path, token, matches, dispose, env);
}

}  // namespace auren::ExclusivePublisher
