#include <gtest/gtest.h>

#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace DownloadLeftoversTests {

using namespace auren::testsupport;

TEST(DownloadLeftovers, AmountsInBytesThenDecimalUnits) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},          {999'999, "999999 bytes"}, {1'000'000, "1.0 MB"},
        {3'449'999, "3.4 MB"},   {999'949'999, "999.9 MB"}, {1'000'000'000, "1.0 GB"}, {1'624'555'275, "1.6 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadLeftovers::amount(c.bytes), c.text) << c.bytes;
}

// Only the bytes of regular files below the folder count: a link is not
// followed, and an empty tree holds nothing to keep.
TEST(DownloadLeftovers, WhatAStagingFolderKeepsAndWhenItGoes) {
    TemporaryFolder folder;
    writeFile(folder / "elsewhere.bin", std::string(5000, 'x'));
    fs::create_directories(folder / "staging" / "models" / "empty");
    writeFile(folder / "staging" / "models" / "model.bin", "");
    fs::create_symlink(folder / "elsewhere.bin", folder / "staging" / "models" / "link.bin");
    EXPECT_EQ(DownloadLeftovers::bytesBelow(folder / "missing"), 0);
    EXPECT_EQ(DownloadLeftovers::bytesBelow(folder / "staging" / "models" / "model.bin"), 0);
    // The link counts as something that cannot be looked at, never as its target.
    EXPECT_EQ(DownloadLeftovers::bytesBelow(folder / "staging"), 1);
    fs::remove(folder / "staging" / "models" / "link.bin");
    EXPECT_EQ(DownloadLeftovers::removeUnlessKept(folder.path(), "staging", SystemEnv::host()), 0);
    EXPECT_FALSE(entryExists(folder / "staging"));

    fs::create_directories(folder / "staging" / "models");
    writeFile(folder / "staging" / "models" / "model.bin", "abc");
    EXPECT_EQ(DownloadLeftovers::removeUnlessKept(folder.path(), "staging", SystemEnv::host()), 3);
    EXPECT_EQ(readFile(folder / "staging" / "models" / "model.bin"), "abc");
    EXPECT_EQ(readFile(folder / "elsewhere.bin"), std::string(5000, 'x'));
}

}  // namespace DownloadLeftoversTests
}  // namespace auren
