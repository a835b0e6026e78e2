/*
 * Checks the text fileURLString makes from a path and a directory flag: which bytes it escapes,
 * when it ends in a slash, and that a relative path comes out absolute.
 */
#include "AurenCore/Base/FileURL.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace FileURLTests {

TEST(FileURL, encodesEveryByteOutsideTheKeptSetInUpperCaseHex) {
    struct Case {
        std::string path;
        bool isDirectory;
        std::string expected;
    };
    // Escaping goes byte by byte, so the two bytes C3 A9 become %C3%A9. A directory ends in one
    // slash whether or not its path had one.
    const Case cases[] = {
        {"/srv/a b/\xC3\xA9.auren", true, "file:///srv/a%20b/%C3%A9.auren/"},
        {"/srv/a b/\xC3\xA9.auren/", true, "file:///srv/a%20b/%C3%A9.auren/"},
        {"/x/report.txt", false, "file:///x/report.txt"},
        {"/x/a%b#c?d", false, "file:///x/a%25b%23c%3Fd"},
        {"/x/!$&'()*+,;=:@~-_.", false, "file:///x/!$&'()*+,;=:@~-_."},
        {"/x/\"<>[]\\^`{|}", false, "file:///x/%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"/x/\xFF\x01\n", false, "file:///x/%FF%01%0A"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(fileURLString(testCase.path, testCase.isDirectory), testCase.expected) << testCase.path;
    }
}

TEST(FileURL, relativePathIsMadeAbsolute) {
    // The middle of the path depends on the working directory, so only both ends are compared.
    const std::string url = fileURLString("rel dir", true);
    EXPECT_TRUE(url.starts_with("file:///")) << url;
    EXPECT_TRUE(url.ends_with("/rel%20dir/")) << url;
}

}  // namespace FileURLTests
}  // namespace auren
