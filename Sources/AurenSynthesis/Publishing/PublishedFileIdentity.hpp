#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren::ExclusivePublisher {

// Device, inode, birth time and volume UUID of a regular file: what tells a
// published file from one swapped in under its name. Not the storage layer's
// identity (AurenStorage/Files/FileIdentity.hpp): this one is stored by
// callers that must know a file again later, even on another boot, where the
// volume's UUID outlasts its device number.
struct FileIdentity {
    // The device number (stat's st_dev) as a signed value.
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    // The birth time; 0 and 0 where the file system keeps none.
    std::int64_t birthSeconds = 0;
    std::int64_t birthNanoseconds = 0;
    // The UUID of the file system holding the file, absent when unknown.
    std::optional<std::string> volume{};

    // The identity of the regular file at `path`, a symbolic link not
    // followed: none for a missing path, a folder, a link or any other kind
    // of entry; throws AurenError::io "Could not check <path>: <reason>"
    // when the path cannot be looked at.
    static std::optional<FileIdentity> lookup(const std::filesystem::path& path);
    // `lookup` with every failure taken as no identity.
    static std::optional<FileIdentity> of(const std::filesystem::path& path);
    // The identity of an open descriptor, whatever kind of file it is; none
    // when it cannot be looked at.
    static std::optional<FileIdentity> of(int descriptor);
    // The UUID of the file system mounted from the device `device` (a file's
    // st_dev): that mount's source in /proc/self/mountinfo and the UUID
    // libblkid, or failing that the system's /dev/disk/by-uuid links, give
    // it. None when any of it is unknown (tmpfs, overlays, no such mount).
    static std::optional<std::string> volumeUUID(std::uint64_t device);

    // Inode and birth time equal, then the volumes when both carry one, else
    // the devices: one volume may come back under another device number.
    friend bool operator==(const FileIdentity& a, const FileIdentity& b) noexcept;
};

// {"device", "inode", "birthSeconds", "birthNanoseconds"} always, "volume"
// when known.
void to_json(nlohmann::json& j, const FileIdentity& value);
void fromJSON(const JSONReader& reader, FileIdentity& value);

}  // namespace auren::ExclusivePublisher
