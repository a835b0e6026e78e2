#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"

namespace auren {

// The names each directory of a session folder tree held when the stamp walk
// last read it, so that the next walk takes them from here instead of
// reading a directory that did not change. A directory's own modification
// and status-change times move whenever an entry is added to it, removed
// from it or renamed in it (but not when a file in it changes: the walk
// still looks at every entry). So a listing is used again only for the same
// directory (device and inode) with both times unchanged.
//
// File systems keep those times at a coarse grain; a change made within the
// grain in which a listing was read would not move them. A listing is
// therefore kept only when the directory's status-change time lies more than
// `settleMargin` before the walk began, and it serves no walk that begins
// before it was kept (a clock set back). Made once, then only read; walks on
// several threads may share one.
class FolderListings {
public:
    struct Directory {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        timespec modified{};
        timespec changed{};
        Date keptAt{};
        std::vector<std::string> names;
        // Every entry was a folder (or there was none) when the names were read.
        bool onlyFolders = false;
    };

    static constexpr std::chrono::seconds settleMargin{3};

    FolderListings() = default;
    // `top`, when given, is the status of the folder whose walk kept them.
    explicit FolderListings(std::vector<Directory> directories, const struct stat* top = nullptr);

    // Whether the names of a directory with this status, read by a walk that
    // began at `walkStart`, may be kept.
    static bool settles(const struct stat& status, Date walkStart);

    // The names kept for the directory with this status, when a walk that
    // began at `walkStart` may use them; else null.
    const Directory* find(const struct stat& status, Date walkStart) const;

    // The names kept for the walked folder itself, whatever its status now;
    // null when they were not kept or the folder is not known.
    const Directory* top() const noexcept { return top_ < directories_.size() ? &directories_[top_] : nullptr; }

    const std::vector<Directory>& directories() const noexcept { return directories_; }

private:
    std::vector<Directory> directories_;  // by device, then inode
    std::size_t top_ = static_cast<std::size_t>(-1);  // index into directories_
};

}  // namespace auren
