#pragma once

#include <cstdint>
#include <optional>

namespace auren {

// The disk use of a session folder tree and its change stamp: the bytes of
// all regular files, those under derived/ (also counted in `bytes`), and a
// hash over every entry's name and file status, absent when the folder could
// not be opened. Stamps are only comparable within one run of the program.
struct FolderSizes {
    std::int64_t bytes = 0;
    std::int64_t derived = 0;
    std::optional<std::int64_t> stamp;

    bool operator==(const FolderSizes&) const = default;
};

}  // namespace auren
