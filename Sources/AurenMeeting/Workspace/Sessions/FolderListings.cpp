/*
 * Holds directory listings sorted by device and inode, so that a lookup is a binary search. The
 * constructor sorts before it looks for the walked folder, because `top_` is an index into the
 * sorted order. `settles` decides whether a listing may be kept, and `find` whether a kept one may
 * be used.
 */
#include "AurenMeeting/Workspace/Sessions/FolderListings.hpp"

#include <algorithm>
#include <tuple>

namespace auren {

namespace {

bool folderListingsSameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

Date folderListingsDate(const timespec& time) {
    return Date{std::chrono::seconds{time.tv_sec} + std::chrono::nanoseconds{time.tv_nsec}};
}

}  // namespace

FolderListings::FolderListings(std::vector<Directory> directories, const struct stat* top)
    : directories_(std::move(directories)) {
    std::sort(directories_.begin(), directories_.end(), [](const Directory& a, const Directory& b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    });
    // `top_` then keeps its largest value, which makes `top()` answer null.
    if (top == nullptr) return;
    const auto device = static_cast<std::uint64_t>(top->st_dev);
    const auto inode = static_cast<std::uint64_t>(top->st_ino);
    const auto found = std::find_if(directories_.begin(), directories_.end(), [&](const Directory& entry) {
        return entry.device == device && entry.inode == inode;
    });
    if (found != directories_.end()) top_ = static_cast<std::size_t>(found - directories_.begin());
}

bool FolderListings::settles(const struct stat& status, Date walkStart) {
    // The comparison is strict: for a walk begun at second 100, a change at 96.9 settles and one
    // at 97 does not.
    return folderListingsDate(status.st_ctim) < walkStart - settleMargin;
}

const FolderListings::Directory* FolderListings::find(const struct stat& status, Date walkStart) const {
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    const auto inode = static_cast<std::uint64_t>(status.st_ino);
    const auto found = std::lower_bound(directories_.begin(), directories_.end(), std::tie(device, inode),
                                        [](const Directory& entry, const auto& key) {
                                            // Must order entries as the constructor's sort does,
                                            // or the binary search misses them.
                                            return std::tie(entry.device, entry.inode) < key;
                                        });
    // The search gives the first entry not below the key, which may be another directory.
    if (found == directories_.end() || found->device != device || found->inode != inode) return nullptr;
    if (!folderListingsSameTime(found->modified, status.st_mtim) ||
        !folderListingsSameTime(found->changed, status.st_ctim)) {
        return nullptr;
    }
    if (walkStart < found->keptAt) return nullptr;
    return &*found;
}

}  // namespace auren
