#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "AurenStorage/Files/FreeSpace.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

using namespace auren::testsupport;

std::int64_t dfAvailable(const fs::path& path) {
    const std::string command = "df -B1 --output=avail '" + path.string() + "' | tail -n 1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::stoll(buffer) : -1;
}

TEST(FreeSpace, AMissingPathMeasuresItsNearestExistingAncestor) {
    // A quiet volume when there is one; others may be written to meanwhile,
    // so the comparison is repeated until one measurement is not disturbed.
    const fs::path ancestor = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path missing = ancestor / "auren-missing-folder" / "deeper" / "x.caf";
    ASSERT_FALSE(fs::exists(missing.parent_path().parent_path()));
    const VolumeFreeSpace volume;
    bool matched = false;
    for (int attempt = 0; attempt < 20 && !matched; ++attempt) {
        const auto before = dfAvailable(ancestor);
        const auto measured = volume.availableBytes(missing);
        const auto after = dfAvailable(ancestor);
        matched = before == measured && measured == after && measured == volume.availableBytes(ancestor);
    }
    EXPECT_TRUE(matched);
}

TEST(FreeSpace, LargeVolumesSaturate) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(10, 4096), 40960);
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(std::numeric_limits<std::uint64_t>::max(), 1), largest);
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(std::uint64_t(1) << 62, 4), largest);
    EXPECT_EQ(VolumeFreeSpace::saturatedProduct(0, 4096), 0);
}

TEST(FreeSpace, FixedAndInvalidPaths) {
    EXPECT_EQ(FixedFreeSpace(1234).availableBytes(""), 1234);
    EXPECT_EQ(FixedFreeSpace(-1).availableBytes("/anything"), -1);
    EXPECT_EQ(errorOf([] { VolumeFreeSpace().availableBytes(""); }),
              AurenError::invalidInput("Free space needs a file URL."));
}

}  // namespace
}  // namespace auren
