/*
 * Pins down how VolumeFreeSpace puts a figure on a path that may not exist yet. It asks its
 * replaceable measure function about the path itself, then about one parent after another while
 * errno is ENOENT or ENOTDIR, and throws an AurenError on another failure or when the root fails
 * too. A measure function reports failure as nullopt with errno set, and the fakes here follow
 * that contract. The real statvfs, the saturating product and the fixed variant are checked apart
 * from the walk.
 */
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>
#include <limits>

#include "AurenStorage/Files/FreeSpace.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace FreeSpaceTests {

using namespace auren::testsupport;

TEST(FreeSpace, AMissingPathMeasuresItsNearestExistingAncestor) {
    struct Case {
        const char* what;
        int error;           // of every path below /data
        std::int64_t bytes;  // of /data; -1 for an error
        // The paths in the order they must be asked, so a skipped, repeated or extra ancestor
        // fails the test even when the figure is right.
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"missing folders", ENOENT, 7, {"/data/a/b/x.caf", "/data/a/b", "/data/a", "/data"}},
        {"a file on the way", ENOTDIR, 7, {"/data/a/b/x.caf", "/data/a/b", "/data/a", "/data"}},
        {"another failure ends the walk", EACCES, -1, {"/data/a/b/x.caf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        VolumeFreeSpace volume;
        volume.measure = [&](const fs::path& path) -> std::optional<std::int64_t> {
            asked.push_back(path.string());
            if (path == "/data") return 7;
            // Set after push_back, which may allocate and disturb errno; the walk and the error
            // text both depend on this value.
            errno = c.error;
            return std::nullopt;
        };
        if (c.bytes >= 0) {
            EXPECT_EQ(volume.availableBytes("/data/a/b/x.caf"), c.bytes);
        } else {
            EXPECT_EQ(errorOf([&] { volume.availableBytes("/data/a/b/x.caf"); }),
                      AurenError::io("Cannot measure free space: Permission denied."));
        }
        EXPECT_EQ(asked, c.asked);
    }

    // Nothing measurable up to the root.
    VolumeFreeSpace nowhere;
    nowhere.measure = [](const fs::path&) -> std::optional<std::int64_t> {
        errno = ENOENT;
        return std::nullopt;
    };
    EXPECT_EQ(errorOf([&] { nowhere.availableBytes("/a/b"); }),
              AurenError::io("Cannot measure free space: No such file or directory."));
}

TEST(FreeSpace, TheVolumeIsMeasuredByStatvfs) {
    // What other processes write moves the free space; the volume's size does not.
    TemporaryFolder folder;
    struct statvfs stats {};
    ASSERT_EQ(::statvfs(folder.path().c_str(), &stats), 0);
    // statvfs counts f_blocks in units of f_frsize, so this product is the whole volume in bytes
    // and a stable upper bound for the free space.
    const std::int64_t size = VolumeFreeSpace::saturatedProduct(stats.f_blocks, stats.f_frsize);

    const auto measured = VolumeFreeSpace().availableBytes(folder / "missing" / "x.caf");
    EXPECT_GE(measured, 0);
    EXPECT_LE(measured, size);
    // Cleared first, so that an ENOENT left over from the walk above cannot satisfy the check
    // below.
    errno = 0;
    EXPECT_EQ(VolumeFreeSpace::statvfsMeasure(folder / "missing"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FreeSpace, LargeVolumesSaturate) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(10, 4096), 40960);
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(std::numeric_limits<std::uint64_t>::max(), 1), largest);
    // 2^62 times 4 is 2^64, which wraps to 0 in 64 unsigned bits, so overflow has to be caught
    // before or during the multiplication. The line above does not wrap, but its product exceeds
    // what the signed result can hold.
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(std::uint64_t(1) << 62, 4), largest);
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(0, 4096), 0);
}

TEST(FreeSpace, FixedAndInvalidPaths) {
    EXPECT_EQ(FixedFreeSpace(1234).availableBytes(""), 1234);
    EXPECT_EQ(FixedFreeSpace(-1).availableBytes("/anything"), -1);
    EXPECT_EQ(errorOf([] { VolumeFreeSpace().availableBytes(""); }),
              AurenError::invalidInput("Free space needs a file URL."));
}

}  // namespace FreeSpaceTests
}  // namespace auren
