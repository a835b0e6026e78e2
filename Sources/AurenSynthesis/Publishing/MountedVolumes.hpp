#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Which file system a device number names: the mount table's source of a
// mounted device and the UUID of the file system on a block device.
namespace auren::MountedVolumes {

// The source (its escapes undone, "/dev/sda1") of the first mount in
// `mountinfo` (the text of /proc/self/mountinfo) whose device is `device`;
// none when no line names it or the line is damaged.
std::optional<std::string> mountSource(std::string_view mountinfo, std::uint64_t device);

// The UUID of the file system on the block device at `source`: libblkid's
// probe where the device may be read, else the /dev/disk/by-uuid link that
// names the same device. None for anything that is not a block device.
std::optional<std::string> blockDeviceUUID(const std::string& source);

}  // namespace auren::MountedVolumes
