/*
 * Checks which pins PinnedFiles::problem accepts and how hubURL builds an address. A usable pin
 * has a relative path made of plain components and a well-formed digest, and the size may be left
 * open just for SHA-1.
 */
#include <gtest/gtest.h>

#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {
namespace PinnedFileTests {

// Only length and alphabet count here: 64 hex digits for SHA-256 and 40 for SHA-1, in small
// letters or capitals.
const std::string sha256Digest(64, 'a');
const std::string sha1Digest(40, 'B');

TEST(PinnedFile, ProblemsOfAPin) {
    struct Case {
        PinnedFile pin;
        bool usable;
    };
    const std::vector<Case> cases = {
        {{"models/a/ggml.bin", 10, sha256Digest, ""}, true},
        {{"ggml.bin", 0, sha256Digest, ""}, true},
        {{"ggml.bin", -1, "", sha1Digest}, true},
        {{"ggml.bin", 10, "", ""}, false},                 // the empty pin
        {{"", 10, sha256Digest, ""}, false},
        {{"/etc/passwd", 10, sha256Digest, ""}, false},
        {{"a/../b", 10, sha256Digest, ""}, false},
        {{"a//b", 10, sha256Digest, ""}, false},
        {{"./b", 10, sha256Digest, ""}, false},
        {{"b/", 10, sha256Digest, ""}, false},
        {{"b", -1, sha256Digest, ""}, false},              // SHA-256 without a size
        {{"b", 10, sha256Digest.substr(1), ""}, false},
        {{"b", 10, std::string(63, 'a') + "g", ""}, false},
        {{"b", -1, "", sha1Digest + "0"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!PinnedFiles::problem(c.pin).has_value(), c.usable) << c.pin.relativePath << " " << c.pin.sha256;
    }
}

TEST(PinnedFile, HubAddressesAreEncodedPerComponent) {
    // The slash at the end of the base must not be doubled.
    EXPECT_EQ(PinnedFiles::hubURL("https://huggingface.co/", "ggerganov/whisper.cpp", "98aa", "ggml-large-v3-turbo.bin"),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/98aa/ggml-large-v3-turbo.bin");
    // Slashes in the file path stay separators, while a space, ? and # are escaped; unescaped, the
    // last two would begin a query or a fragment.
    EXPECT_EQ(PinnedFiles::hubURL("http://127.0.0.1:9", "o/n", "r", "a b/c?d#e"),
              "http://127.0.0.1:9/o/n/resolve/r/a%20b/c%3Fd%23e");
}

}  // namespace PinnedFileTests
}  // namespace auren
