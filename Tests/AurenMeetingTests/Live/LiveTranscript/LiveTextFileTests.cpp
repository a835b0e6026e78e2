/*
 * Checks how live.json is read and written. Reading is lenient about the version number and
 * unknown keys, but a file that is missing, too large, not a plain file or incomplete gives no
 * value instead of an error. Encoding is compared with exact text for an empty file and by a round
 * trip for one with a segment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LiveTextFileTests {

using namespace auren::testsupport;

const std::string segmentJSON =
    R"({"id":"S1","start":1.5,"end":2.25,"text":"hello there","words":[],"track":"mic"})";

// Builds a complete, valid file. The extra text goes in after the volatile object, so it must
// begin with a comma.
std::string fileText(const std::string& extra = "") {
    return R"({"schemaVersion":2,"sequence":7,"updatedAt":"2024-03-05T14:07:09Z","volatile":{"mic":[)" +
           segmentJSON + "]}" + extra + "}";
}

// The file carries version 2 and an unknown key, and both are accepted: the version is handed to
// the caller as it stands.
TEST(LiveTextFile, ReadsEveryKeyUnchangedWhateverTheVersion) {
    TemporaryFolder folder;
    writeFile(folder / "live.json", fileText(R"(,"unknown":true)"));

    const auto file = LiveTextFile::read(folder.path(), testsupport::testEnv());

    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->schemaVersion, 2);
    EXPECT_EQ(file->sequence, 7);
    EXPECT_EQ(file->updatedAt, *ISO8601::parse("2024-03-05T14:07:09Z"));
    ASSERT_EQ(file->volatileSegments.size(), 1u);
    const auto& segments = file->volatileSegments.at("mic");
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].id, "S1");
    EXPECT_EQ(segments[0].text, "hello there");
    EXPECT_EQ(segments[0].track, "mic");
}

// Each case spoils one thing, so that a refusal can be traced to it. A reader polling the file can
// treat all of them as having no live text.
TEST(LiveTextFile, UnusableFilesReadAsNoLiveText) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> make;
    };
    const std::vector<Case> cases = {
        {"missing", [](const auto&) {}},
        {"over 1 MiB, valid JSON otherwise",
         [](const auto& folder) {
             // Spaces after the closing brace are still valid JSON, so size is the sole reason to
             // refuse these 2 MiB.
             const std::string padding(2 * 1024 * 1024, ' ');
             writeFile(folder / "live.json", fileText() + padding);
         }},
        {"symbolic link to a good file",
         [](const auto& folder) {
             // The target would read well by itself; it is the link that is refused.
             writeFile(folder / "elsewhere.json", fileText());
             std::filesystem::create_symlink(folder / "elsewhere.json", folder / "live.json");
         }},
        {"a folder", [](const auto& folder) { std::filesystem::create_directory(folder / "live.json"); }},
        {"without updatedAt",
         [](const auto& folder) { writeFile(folder / "live.json", R"({"schemaVersion":1,"sequence":1,"volatile":{}})"); }},
        {"without volatile",
         [](const auto& folder) {
             writeFile(folder / "live.json", R"({"schemaVersion":1,"sequence":1,"updatedAt":"2024-03-05T14:07:09Z"})");
         }},
        {"a date with a fraction",
         [](const auto& folder) {
             // Dates are accepted in whole seconds only; the .5 makes this one unusable.
             writeFile(folder / "live.json",
                       R"({"schemaVersion":1,"sequence":1,"updatedAt":"2024-03-05T14:07:09.5Z","volatile":{}})");
         }},
        {"a segment without words",
         [](const auto& folder) {
             // One bad segment makes the whole file unusable; it is not just left out.
             writeFile(folder / "live.json",
                       R"({"schemaVersion":1,"sequence":1,"updatedAt":"2024-03-05T14:07:09Z","volatile":{"mic":[{"id":"a","start":0,"end":1,"text":"x"}]}})");
         }},
        {"not JSON", [](const auto& folder) { writeFile(folder / "live.json", "{\"schemaVersion\":"); }},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        c.make(folder.path());
        EXPECT_EQ(LiveTextFile::read(folder.path(), testsupport::testEnv()), std::nullopt) << c.name;
    }
}

TEST(LiveTextFile, EncodesTheFourKeysWithVolatileAsAnObject) {
    // The member volatileSegments is written under the key volatile. With no tracks it must still
    // be an object, {}, because a file without that key is refused on reading.
    const LiveTextFile empty{1, 3, dateFromUnixSeconds(1'700'000'000), {}};
    EXPECT_EQ(AurenJSON::encode(empty, false),
              R"({"schemaVersion":1,"sequence":3,"updatedAt":"2023-11-14T22:13:20Z","volatile":{}})");

    TranscriptSegment segment{"S1", 1.5, 2.25, "hello there", {}, "mic"};
    const LiveTextFile file{1, 4, dateFromUnixSeconds(1'700'000'000), {{"mic", {segment}}}};
    // The round trip covers the words list too, which must be written even when empty for the
    // segment to be read back.
    EXPECT_EQ(AurenJSON::decode<LiveTextFile>(AurenJSON::encode(file, true)), file);
}

}  // namespace LiveTextFileTests
}  // namespace auren
