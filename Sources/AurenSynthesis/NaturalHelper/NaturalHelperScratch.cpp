/*
 * Makes a helper's scratch folder and later recognises it by the same features: name, place, owner
 * and the process id in its marker file. create and isMade must therefore change together, as a
 * folder that differs in one feature is refused.
 */
#include "AurenSynthesis/NaturalHelper/NaturalHelperScratch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::NaturalHelperScratch {

namespace {

// Room for the decimal digits of a 32-bit process id, which needs at most 11 characters with a
// sign.
constexpr std::size_t scratchOwnerFileLimit = 16;

std::filesystem::path resolvedScratchParent(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    // The empty path stands for failure; isMade tests for it, so two folders that cannot be
    // resolved do not count as equal.
    if (error) return {};
    return resolved.lexically_normal();
}

}  // namespace

std::filesystem::path create(const std::filesystem::path& parent, pid_t owner, const SystemEnv& env) {
    const auto folder = parent / (std::string(prefix) + UUID::random().uuidString());
    if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) != 0) {
        throw AurenError::io("Could not create " + folder.string() + ": " + systemReason(errno));
    }
    const auto ownerFile = folder / marker;
    UniqueFD fd(env.files.open(AT_FDCWD, ownerFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw AurenError::io("Could not create " + ownerFile.string() + ": " + systemReason(errno));
    const std::string text = std::to_string(owner);
    const ssize_t written = env.files.write(fd.get(), text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size())) {
        // A short write sets no errno, so EIO stands in as the reason.
        const int error = written < 0 ? errno : EIO;
        throw AurenError::io("Could not write " + ownerFile.string() + ": " + systemReason(error));
    }
    return folder;
}

bool isMade(const std::filesystem::path& folder, pid_t owner, const std::filesystem::path& parent,
            uid_t user) noexcept {
    try {
        const auto name = folder.filename().string();
        const std::string start = prefix;
        if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) return false;
        if (!UUID::parse(std::string_view(name).substr(start.size()))) return false;
        const auto here = resolvedScratchParent(folder.parent_path());
        if (here.empty() || here != resolvedScratchParent(parent)) return false;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != user) return false;
        // O_NONBLOCK keeps the open from hanging on a pipe put under the marker's name.
        UniqueFD fd(::open((folder / marker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd) return false;
        // Asks the open descriptor, not the path, so the file checked is the file read.
        if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != user ||
            status.st_size > static_cast<off_t>(scratchOwnerFileLimit)) {
            return false;
        }
        char bytes[scratchOwnerFileLimit];
        const ssize_t count = ::read(fd.get(), bytes, sizeof bytes);
        if (count <= 0) return false;
        // The whole content must match: "123" followed by a newline is not 123.
        return std::string(bytes, static_cast<std::size_t>(count)) == std::to_string(owner);
    } catch (...) {
        return false;
    }
}

}  // namespace auren::NaturalHelperScratch
