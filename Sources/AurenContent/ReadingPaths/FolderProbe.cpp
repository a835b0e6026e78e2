/*
 * Answers the default questions of a folder probe with system calls, each made on the path after
 * `RawFilePath::system` has mapped it. A question that cannot be answered comes back as an error
 * number, none or false rather than an exception. The mount-point question asks the kernel
 * directly first and reads the process's mount table only when the kernel does not report that
 * attribute.
 */
#include "AurenContent/ReadingPaths/FolderProbe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

constexpr long autofsMagic = 0x0187;  // AUTOFS_SUPER_MAGIC

// A field of /proc/self/mountinfo with its octal escapes ("\040") undone.
std::string unescapedMountField(const std::string& field) {
    std::string text;
    for (std::size_t index = 0; index < field.size(); ++index) {
        // An escape needs three characters after the backslash, all octal digits: "My\040Disk"
        // becomes "My Disk". Anything else is copied unchanged.
        if (field[index] == '\\' && index + 3 < field.size()) {
            const std::string digits = field.substr(index + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                index += 3;
                continue;
            }
        }
        text += field[index];
    }
    return text;
}

bool listedAsMountPoint(const std::string& real) {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The mount point is the fifth field. Splitting at white space works because the kernel
        // escapes spaces inside a field, so unescaping has to come after the split.
        if (fields >> id >> parent >> device >> root >> mountPoint && unescapedMountField(mountPoint) == real) return true;
    }
    return false;
}

}  // namespace

int FolderProbe::systemStat(const std::string& path) {
    struct stat status {};
    return ::stat(RawFilePath::system(path).c_str(), &status) == 0 ? 0 : errno;
}

std::optional<std::string> FolderProbe::systemRealPath(const std::string& path) {
    return RawFilePath::shownRealPath(RawFilePath::system(path));
}

bool FolderProbe::systemIsAutomounted(const std::string& path) {
    struct statfs volume {};
    return ::statfs(RawFilePath::system(path).c_str(), &volume) == 0 && static_cast<long>(volume.f_type) == autofsMagic;
}

std::optional<std::string> FolderProbe::systemLinkTarget(const std::string& path) {
    char target[1025];
    // readlink adds no terminating zero, so the text is built from the returned length. A path
    // that is no link gives -1, and so none.
    const ssize_t read = ::readlink(RawFilePath::system(path).c_str(), target, 1024);
    if (read <= 0) return std::nullopt;
    return UTF8::replacingInvalidBytes(std::string_view(target, static_cast<std::size_t>(read)));
}

bool FolderProbe::systemIsMountPoint(const std::string& path) {
    // The mount table lists resolved paths, so a path spelled through a link would not match
    // without this step.
    const std::optional<std::string> real = RawFilePath::shownRealPath(RawFilePath::system(path));
    if (!real) return false;
    struct statx status {};
    // AT_NO_AUTOMOUNT keeps the question itself from triggering a mount. The mask tells whether
    // the kernel reports the attribute at all; without that test, an unsupported attribute would
    // read as "not a mount point".
    if (::statx(AT_FDCWD, real->c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return listedAsMountPoint(*real);
}

}  // namespace auren
