/*
 * Leads from a device number to a file system UUID in two steps that a caller chains: the mount
 * table text is searched for the device's line and its source returned, then that source, if it is
 * a block device, is asked for its UUID. The text is parsed without copying, as views into the
 * caller's string, until the source is unescaped into a string of its own. A field or line that
 * does not parse gives no value instead of an error. Nothing is kept between calls.
 */
#include "AurenSynthesis/Publishing/MountedVolumes.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <blkid.h>

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace auren::MountedVolumes {

// The fields of one mountinfo line, split at single spaces.
static std::vector<std::string_view> mountinfoFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // The bound is inclusive so that a line ending in a space still yields its last, empty field;
    // two spaces in a row yield an empty field too, which keeps later positions countable.
    while (start <= line.size()) {
        const std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A mountinfo field with its octal escapes ("\040" for a space) undone.
static std::string mountinfoUnescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        // "\040" gives 0 << 6 | 4 << 3 | 0 = 32, a space. A backslash without three octal digits
        // after it is copied as it stands.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            text.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                             (field[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

// "major:minor" as the one device number it names.
static std::optional<std::uint64_t> mountinfoDevice(std::string_view field) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    unsigned major = 0;
    unsigned minor = 0;
    const auto majorText = field.substr(0, colon);
    const auto minorText = field.substr(colon + 1);
    const auto majorRead = std::from_chars(majorText.data(), majorText.data() + majorText.size(), major);
    const auto minorRead = std::from_chars(minorText.data(), minorText.data() + minorText.size(), minor);
    // Both halves must be read to their last character, so "8:1x" and "8:" name no device.
    if (majorRead.ec != std::errc{} || majorRead.ptr != majorText.data() + majorText.size() ||
        minorRead.ec != std::errc{} || minorRead.ptr != minorText.data() + minorText.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(makedev(major, minor));
}

std::optional<std::string> mountSource(std::string_view mountinfo, std::uint64_t device) {
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) end = mountinfo.size();
        const auto fields = mountinfoFields(mountinfo.substr(start, end - start));
        // Moved on before the checks below, so that a skipped line is not read again.
        start = end + 1;
        // id, parent, major:minor, root, mount point, options, optional
        // fields, "-", type, source, super options.
        if (fields.size() < 10 || mountinfoDevice(fields[2]) != device) continue;
        // Six fixed fields come first, so a "-" among them is not taken for the separator. With
        // one optional field at 6, the "-" is at 7, the type at 8 and the source at 9.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (separator + 2 >= fields.size()) continue;
        return mountinfoUnescaped(fields[separator + 2]);
    }
    return std::nullopt;
}

// libblkid's reading of the file system's UUID, where the device may be read.
static std::optional<std::string> probedUUID(const std::string& source) {
    blkid_probe probe = blkid_new_probe_from_filename(source.c_str());
    if (probe == nullptr) return std::nullopt;
    std::optional<std::string> uuid;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "UUID", &value, &length) == 0 &&
        value != nullptr) {
        // Copied here because the value belongs to the probe and goes when it is freed.
        uuid = std::string(value);
    }
    blkid_free_probe(probe);
    // An empty UUID counts as none, so that blockDeviceUUID goes on to the links.
    if (uuid && uuid->empty()) uuid.reset();
    return uuid;
}

// The name of the /dev/disk/by-uuid link to the block device `device`: the
// same UUID, read by the system's own probe for users who may not read the device.
static std::optional<std::string> linkedUUID(dev_t device) {
    std::error_code error;
    std::filesystem::directory_iterator entries("/dev/disk/by-uuid", error);
    if (error) return std::nullopt;
    for (const auto& entry : entries) {
        struct stat status {};
        // stat follows the link to the device node, whose own number is st_rdev; st_dev would be
        // that of the file system holding the node.
        if (::stat(entry.path().c_str(), &status) == 0 && S_ISBLK(status.st_mode) && status.st_rdev == device) {
            return entry.path().filename().string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> blockDeviceUUID(const std::string& source) {
    struct stat status {};
    // Sources such as "tmpfs" are not paths; without the check for "/" they would be looked up in
    // the working directory.
    if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    if (auto uuid = probedUUID(source)) return uuid;
    return linkedUUID(status.st_rdev);
}

}  // namespace auren::MountedVolumes
