#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace auren {

// Device and inode of a file or folder: what tells that a name still refers
// to the same file, whatever happened to the name meanwhile. Device numbers
// are 64-bit here.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    FileIdentity() = default;
    FileIdentity(std::uint64_t device, std::uint64_t inode) : device(device), inode(inode) {}
    explicit FileIdentity(const struct stat& status)
        : device(static_cast<std::uint64_t>(status.st_dev)), inode(static_cast<std::uint64_t>(status.st_ino)) {}

    // The identity of an open descriptor; throws AurenError::io
    // "Cannot inspect an open file: <reason>.".
    static FileIdentity of(int descriptor);

    bool operator==(const FileIdentity&) const = default;
};

}  // namespace auren

template <>
struct std::hash<auren::FileIdentity> {
    std::size_t operator()(const auren::FileIdentity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.device) * 31u ^ std::hash<std::uint64_t>{}(identity.inode);
    }
};
