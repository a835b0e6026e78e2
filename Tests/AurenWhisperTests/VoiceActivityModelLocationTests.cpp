/*
 * Checks where the voice activity model file is looked for, which of those places wins, and how
 * they are listed in a sentence. A Search holds what is known about the machine; places() turns it
 * into an ordered list and find() returns the first entry that holds the file. The order and the
 * choice are tested on made-up paths without touching the disk, and one test then uses real files
 * in a temporary folder.
 */
#include "AurenWhisper/VoiceActivityModelLocation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace VoiceActivityModelLocationTests {

namespace fs = std::filesystem;

// Creates the missing parent folders first, so a test can name a deep path in one step.
void writeFileIn(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    testsupport::writeFile(path, bytes);
}

// The three values differ in kind: the tool's own executable, the support folder, and the full
// path of the model file in the build tree.
const VoiceActivityModelLocation::Search installed{"/opt/murmel/bin/murmel", "/home/ada/.local/share/Auren",
                                                   "/src/murmel/build/engines/ggml-silero-v5.bin"};

// The tool's path gives two places: its own folder, and share/murmel beside that folder, so
// /usr/bin/murmel leads to /usr/share/murmel. An empty field adds no place, and a path reached
// twice keeps its first position. Paths are compared as written, so a result still containing ".."
// would not match.
TEST(VoiceActivityModelLocation, ThePlacesGoFromTheToolToTheSupportFolderAndTheBuildTreeLast) {
    struct Case {
        std::string name;
        VoiceActivityModelLocation::Search search;
        std::vector<fs::path> places;
    };
    const std::vector<Case> cases{
        {"every place known",
         installed,
         {"/opt/murmel/bin/ggml-silero-v5.bin", "/opt/murmel/share/murmel/ggml-silero-v5.bin",
          "/home/ada/.local/share/Auren/Models/ggml-silero-v5.bin", "/src/murmel/build/engines/ggml-silero-v5.bin"}},
        {"no build tree", {"/usr/bin/murmel", "/home/ada/.local/share/Auren", {}},
         {"/usr/bin/ggml-silero-v5.bin", "/usr/share/murmel/ggml-silero-v5.bin",
          "/home/ada/.local/share/Auren/Models/ggml-silero-v5.bin"}},
        {"the tool unknown", {{}, "/home/ada/.local/share/Auren", "/b/ggml-silero-v5.bin"},
         {"/home/ada/.local/share/Auren/Models/ggml-silero-v5.bin", "/b/ggml-silero-v5.bin"}},
        {"the tool run from the build tree, its file named once",
         {"/src/build/engines/murmel", {}, "/src/build/engines/ggml-silero-v5.bin"},
         {"/src/build/engines/ggml-silero-v5.bin", "/src/build/share/murmel/ggml-silero-v5.bin"}},
        {"nothing known", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceActivityModelLocation::places(c.search), c.places) << c.name;
    }
}

TEST(VoiceActivityModelLocation, TheFirstPlaceHoldingTheFileIsChosen) {
    struct Case {
        std::string name;
        std::set<fs::path> files;
        std::optional<fs::path> found;
    };
    const std::vector<Case> cases{
        {"beside the tool before all", {"/opt/murmel/bin/ggml-silero-v5.bin", "/src/murmel/build/engines/ggml-silero-v5.bin"},
         fs::path("/opt/murmel/bin/ggml-silero-v5.bin")},
        {"the share folder of an installed tool",
         {"/opt/murmel/share/murmel/ggml-silero-v5.bin", "/home/ada/.local/share/Auren/Models/ggml-silero-v5.bin"},
         fs::path("/opt/murmel/share/murmel/ggml-silero-v5.bin")},
        {"the support folder with the build tree gone", {"/home/ada/.local/share/Auren/Models/ggml-silero-v5.bin"},
         fs::path("/home/ada/.local/share/Auren/Models/ggml-silero-v5.bin")},
        {"the build tree last", {"/src/murmel/build/engines/ggml-silero-v5.bin"},
         fs::path("/src/murmel/build/engines/ggml-silero-v5.bin")},
        {"nowhere", {"/opt/murmel/bin/other.bin"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The predicate stands in for the disk, so the listed absolute paths need not exist.
        const auto found = VoiceActivityModelLocation::find(
            installed, [&c](const fs::path& place) { return c.files.count(place) > 0; });
        EXPECT_EQ(found, c.found) << c.name;
    }
}

// The tool lies in copy, so its share folder is looked for next to copy. The folder carrying the
// model's name comes first in the order and must be passed over, which needs a check for a file
// and not for mere existence.
TEST(VoiceActivityModelLocation, ACopiedToolFindsTheModelBesideItWithoutTheBuildFolder) {
    const testsupport::TemporaryFolder folder;
    const fs::path tool = folder / "copy" / "murmel";
    writeFileIn(tool, "tool");
    // A folder of the model's name is no model.
    fs::create_directories(folder / "copy" / "ggml-silero-v5.bin");
    writeFileIn(folder / "share" / "murmel" / "ggml-silero-v5.bin", "model");
    const VoiceActivityModelLocation::Search search{tool, folder / "support",
                                                    folder / "gone" / "engines" / "ggml-silero-v5.bin"};
    EXPECT_EQ(VoiceActivityModelLocation::find(search), folder / "share" / "murmel" / "ggml-silero-v5.bin");

    // The same search is asked again after each change on disk, so an earlier answer must not be
    // remembered.
    fs::remove_all(folder / "share");
    EXPECT_EQ(VoiceActivityModelLocation::find(search), std::nullopt);
    writeFileIn(folder / "support" / "Models" / "ggml-silero-v5.bin", "model");
    EXPECT_EQ(VoiceActivityModelLocation::find(search), folder / "support" / "Models" / "ggml-silero-v5.bin");
}

// Only the last two places are joined by "or", the earlier ones by commas; an empty list gives
// empty text.
TEST(VoiceActivityModelLocation, ThePlacesAreNamedInOneClause) {
    EXPECT_EQ(VoiceActivityModelLocation::describe({}), "");
    EXPECT_EQ(VoiceActivityModelLocation::describe({"/a"}), "/a");
    EXPECT_EQ(VoiceActivityModelLocation::describe({"/a", "/b"}), "/a or /b");
    EXPECT_EQ(VoiceActivityModelLocation::describe({"/a", "/b", "/c"}), "/a, /b or /c");
}

}  // namespace VoiceActivityModelLocationTests
}  // namespace auren
