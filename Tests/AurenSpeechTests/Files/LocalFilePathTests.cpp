/*
 * Checks which locations count as local files and which path each one gives.
 */
#include "AurenSpeech/Files/LocalFilePath.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace LocalFilePathTests {

TEST(LocalFilePath, PlainPathsAndFileURLsNameLocalFiles) {
    // File URLs lose their query and fragment and have percent escapes decoded; the host must be
    // empty or localhost. An incomplete escape such as %2, or an encoded zero byte, rejects the
    // whole location.
    const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
        {"/tmp/meeting.m4a", "/tmp/meeting.m4a"},
        {"audio/take:2.wav", "audio/take:2.wav"},  // a colon alone is no scheme
        {"file:///tmp/My%20Meeting.wav", "/tmp/My Meeting.wav"},
        {"FILE://localhost/tmp/a.wav?x=1#frag", "/tmp/a.wav"},
        {"https://example.com/a.wav", std::nullopt},
        {"ftp://host/a.wav", std::nullopt},
        {"file://server/share/a.wav", std::nullopt},
        {"file://", std::nullopt},
        {"file:///tmp/bad%2", std::nullopt},
        {"file:///tmp/nul%00.wav", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [location, path] : cases) EXPECT_EQ(localFilePath(location), path) << location;
}

}  // namespace LocalFilePathTests
}  // namespace auren
