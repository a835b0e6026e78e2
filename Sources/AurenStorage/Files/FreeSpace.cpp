#include "AurenStorage/Files/FreeSpace.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

std::int64_t VolumeFreeSpace::saturatedProduct(std::uint64_t blocks, std::uint64_t blockSize) noexcept {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t limited = blocks > largest ? largest : blocks;
    if (blockSize != 0 && limited > largest / blockSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(limited * blockSize);
}

std::optional<std::int64_t> VolumeFreeSpace::statvfsMeasure(const std::filesystem::path& path) {
    struct statvfs stats {};
    if (::statvfs(path.c_str(), &stats) != 0) return std::nullopt;
    // f_frsize is the unit of f_bavail (f_bsize is only the preferred I/O size).
    return saturatedProduct(stats.f_bavail, stats.f_frsize);
}

std::int64_t VolumeFreeSpace::availableBytes(const std::filesystem::path& url) const {
    if (url.empty()) throw AurenError::invalidInput("Free space needs a file URL.");
    std::filesystem::path current = AtomicFile::canonicalPath(url);
    for (;;) {
        errno = 0;
        if (const auto bytes = measure(current)) return *bytes;
        const int error = errno;
        const std::filesystem::path parent = current.parent_path();
        if ((error != ENOTDIR && error != ENOENT) || parent == current) {
            throw AurenError::io("Cannot measure free space: " + systemReason(error) + ".");
        }
        current = parent;
    }
}

}  // namespace auren
