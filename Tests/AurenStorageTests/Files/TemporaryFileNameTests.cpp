/*
 * Pins the form of a write's temporary file name, a dot, an upper-case UUID and ".tmp" with
 * nothing around them, and checks that the function making such names agrees with the one
 * recognising them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenStorage/Files/TemporaryFileName.hpp"

namespace auren {
namespace TemporaryFileNameTests {

TEST(TemporaryFileName, OnlyTheExactNameOfAWritesTemporaryFileCounts) {
    struct Case {
        std::string name;
        bool temporary;
    };
    // The id has 36 characters, so the cases with 35 and 37 are wrong only in length. The one with
    // its first hyphen moved to the end keeps the length, so the places of the hyphens must be
    // checked too.
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const std::vector<Case> cases{
        {"." + id + ".tmp", true},
        {".00000000-0000-0000-0000-000000000000.tmp", true},
        // Lower-case hexadecimal is not what a write makes.
        {".e621e1f8-c36c-495a-93fc-0c247a3e6e5f.tmp", false},
        {"." + id.substr(0, 35) + ".tmp", false},
        {"." + id + "0.tmp", false},
        {"." + id + ".tmp.json", false},
        {"." + id + ".TMP", false},
        {"." + id + ".tmpx", false},
        {id + ".tmp", false},
        {".." + id + ".tmp", false},
        {"x." + id + ".tmp", false},
        {".E621E1F8C36C-495A-93FC-0C247A3E6E5F-.tmp", false},
        {".E621E1F8-C36C-495A-93FC-0C247A3E6E5G.tmp", false},
        {".notes.tmp", false},
        {".tmp", false},
        {"transcript.tmp", false},
        {"manifest.json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AtomicFile::isTemporaryFileName(c.name), c.temporary) << c.name;
    }
}

TEST(TemporaryFileName, ANewNameIsOneTheTestAcceptsAndIsFreshEachTime) {
    const std::string first = AtomicFile::newTemporaryFileName();
    EXPECT_TRUE(AtomicFile::isTemporaryFileName(first)) << first;
    // No file was created under the first name, so the second differs without any look at a
    // folder.
    EXPECT_NE(AtomicFile::newTemporaryFileName(), first);
}

}  // namespace TemporaryFileNameTests
}  // namespace auren
