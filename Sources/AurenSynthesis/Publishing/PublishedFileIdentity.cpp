/*
 * Takes a file's identity from one statx call, by path or by open descriptor, and completes it
 * with the UUID of the volume, found by reading the mount table afresh each time. Both ways fill
 * the same fields, so an identity taken from a descriptor can be compared with a later one taken
 * from the path.
 */
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenSynthesis/Publishing/MountedVolumes.hpp"

namespace auren::ExclusivePublisher {

static constexpr unsigned identityStatxMask = STATX_TYPE | STATX_INO | STATX_BTIME;

// The identity of a statx record; the volume is the caller's.
static FileIdentity identityOfStatx(const struct statx& status) {
    FileIdentity identity;
    identity.device = static_cast<std::int64_t>(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.inode = status.stx_ino;
    // The mask tells what the file system really filled in; without this bit the birth time stays
    // 0 and 0.
    if ((status.stx_mask & STATX_BTIME) != 0) {
        identity.birthSeconds = status.stx_btime.tv_sec;
        identity.birthNanoseconds = status.stx_btime.tv_nsec;
    }
    return identity;
}

std::optional<FileIdentity> FileIdentity::lookup(const std::filesystem::path& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, identityStatxMask, &status) != 0) {
        // Only a missing entry is an answer; a path that runs through a regular file fails with
        // ENOTDIR and throws.
        if (errno == ENOENT) return std::nullopt;
        throw AurenError::io("Could not check " + path.string() + ": " + systemReason(errno));
    }
    if (!S_ISREG(status.stx_mode)) return std::nullopt;
    FileIdentity identity = identityOfStatx(status);
    identity.volume = volumeUUID(static_cast<std::uint64_t>(identity.device));
    return identity;
}

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
    try {
        return lookup(path);
    } catch (const AurenError&) {
        return std::nullopt;
    }
}

std::optional<FileIdentity> FileIdentity::of(int descriptor) {
    struct statx status {};
    // The empty path makes statx look at the descriptor itself, so a rename or swap at the file's
    // path does not matter.
    if (::statx(descriptor, "", AT_EMPTY_PATH, identityStatxMask, &status) != 0) return std::nullopt;
    FileIdentity identity = identityOfStatx(status);
    identity.volume = volumeUUID(static_cast<std::uint64_t>(identity.device));
    return identity;
}

std::optional<std::string> FileIdentity::volumeUUID(std::uint64_t device) {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string mountinfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto source = MountedVolumes::mountSource(mountinfo, device);
    if (!source) return std::nullopt;
    return MountedVolumes::blockDeviceUUID(*source);
}

bool operator==(const FileIdentity& a, const FileIdentity& b) noexcept {
    // An inode number can be used again after a file is deleted; the birth time tells the two
    // files apart.
    if (a.inode != b.inode || a.birthSeconds != b.birthSeconds || a.birthNanoseconds != b.birthNanoseconds) {
        return false;
    }
    // Two known volumes decide alone, whatever the devices. Equality is therefore not transitive:
    // on one device, an identity without a volume equals both one with volume A and one with
    // volume B, which differ from each other.
    if (a.volume && b.volume) return *a.volume == *b.volume;
    return a.device == b.device;
}

constexpr auto publishedFileIdentityFields =
    AUREN_JSON_FIELDS(FileIdentity, device, inode, birthSeconds, birthNanoseconds, volume);

AUREN_JSON_TREE_FUNCTIONS(FileIdentity, publishedFileIdentityFields)

}  // namespace auren::ExclusivePublisher
