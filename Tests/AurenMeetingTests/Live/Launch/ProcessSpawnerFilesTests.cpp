/*
 * Exercises ProcessSpawner's file handling on real files in temporary folders: finding the last
 * line of text in a log, and clearing out old output files. The lastLine tests feed it varied
 * contents and then varied kinds of directory entry. The cleanup test builds a folder whose
 * entries each differ in age, name or type, runs the removal once per suffix, and judges it by
 * what is left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ProcessSpawnerFilesTests {

using namespace testsupport;

TEST(ProcessSpawner, LastLineIsTheLastTextLineOfTheFilesTail) {
    const std::string longLine(400, 'x');
    // The two accented letters take two bytes each, so this is 303 bytes but 301 characters. The
    // limit of 300 counts characters: the expected text keeps one whole accented letter and is 301
    // bytes long, where a cut at 300 bytes would split that letter.
    const std::string accented = std::string(299, 'a') + "\xC3\xA9\xC3\xA9";  // 301 characters
    // The 5000-byte cases show the tail at work. "the end" and its line feed are followed by 5000
    // line feeds, so the last 4096 bytes hold no text and the result is nullopt, although a line
    // exists earlier in the file.
    const struct {
        std::string content;
        std::optional<std::string> expected;
    } cases[] = {
        {"first\nRecording stopped\n\n  \n", "Recording stopped"},
        {"Error: The microphone is unavailable.\n", "The microphone is unavailable."},
        {"\t Error: indented\t \n", "indented"},
        {"Note: Error: inside\n", "Note: Error: inside"},
        {"crlf line\r\n\r\n", "crlf line"},
        {"no line feed at the end", "no line feed at the end"},
        {longLine + "\n", std::string(300, 'x')},
        {accented + "\n", std::string(299, 'a') + "\xC3\xA9"},
        // Only the last 4096 bytes count: a line that starts before them is cut.
        {"start " + std::string(5000, 'y') + "\n", std::string(300, 'y')},
        {"the end\n" + std::string(5000, '\n'), std::nullopt},
        {"\n \t \n", std::nullopt},
        {"", std::nullopt},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        writeFile(folder / "log", c.content);
        EXPECT_EQ(ProcessSpawner::lastLine(folder / "log"), c.expected) << c.content.substr(0, 40);
    }
}

TEST(ProcessSpawner, LastLineReadsOnlyARegularFile) {
    TemporaryFolder folder;
    writeFile(folder / "log", "last words\n");
    // The link leads to a file that does have a last line, so nullopt below means the link was not
    // followed.
    std::filesystem::create_symlink(folder / "log", folder / "link");
    std::filesystem::create_directory(folder / "folder");
    EXPECT_EQ(ProcessSpawner::lastLine(folder / "log"), "last words");
    EXPECT_EQ(ProcessSpawner::lastLine(folder / "link"), std::nullopt);
    EXPECT_EQ(ProcessSpawner::lastLine(folder / "folder"), std::nullopt);
    EXPECT_EQ(ProcessSpawner::lastLine(folder / "missing"), std::nullopt);
}

// Uses lutimes because it stamps a symbolic link itself; utimes would follow the link and change
// its target. A failed ASSERT here returns only from this helper, not from the calling test.
void setModificationTime(const std::filesystem::path& path, std::int64_t seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

TEST(ProcessSpawner, RemoveStaleFilesRemovesOnlyOldRegularFilesOfTheName) {
    TemporaryFolder folder;
    const std::int64_t cutoff = 1'700'000'000;
    const struct {
        const char* name;
        std::int64_t modified;
        bool removed;
    } files[] = {
        {"auren-command-A.out", cutoff - 1, true},
        {"auren-command-B.err", cutoff - 3600, true},
        {"auren-command-C.out", cutoff, false},  // at the cut-off: not older
        {"auren-command-D.out", cutoff + 1, false},
        {"auren-voice-E.out", cutoff - 3600, false},
        {"auren-command-F.json", cutoff - 3600, false},
    };
    for (const auto& file : files) {
        writeFile(folder / file.name, "x");
        // The time is set after the write, since writing would stamp the file with the current
        // time.
        setModificationTime(folder / file.name, file.modified);
    }
    // The folder and the link below match the prefix and suffix and are an hour too old, so only
    // their type can keep them.
    std::filesystem::create_directory(folder / "auren-command-G.out");
    setModificationTime(folder / "auren-command-G.out", cutoff - 3600);
    // The target, D, is newer than the cut-off while the link's own time is older.
    std::filesystem::create_symlink(folder / "auren-command-D.out", folder / "auren-command-H.out");
    setModificationTime(folder / "auren-command-H.out", cutoff - 3600);

    // One call handles one suffix, so the .err file needs the second call. The .json file matches
    // neither, and the auren-voice- file fails on the prefix.
    ProcessSpawner::removeStaleFiles(folder.path(), "auren-command-", ".out", dateFromUnixSeconds(cutoff), testsupport::testEnv());
    ProcessSpawner::removeStaleFiles(folder.path(), "auren-command-", ".err", dateFromUnixSeconds(cutoff), testsupport::testEnv());
    for (const auto& file : files) EXPECT_EQ(!entryExists(folder / file.name), file.removed) << file.name;
    EXPECT_TRUE(entryExists(folder / "auren-command-G.out"));
    EXPECT_TRUE(entryExists(folder / "auren-command-H.out"));

    // A folder that does not exist is an error, not an empty folder with nothing to remove.
    EXPECT_THROW(ProcessSpawner::removeStaleFiles(folder / "missing", "auren-command-", ".out",
                                                  dateFromUnixSeconds(cutoff), testsupport::testEnv()),
                 AurenError);
}

}  // namespace ProcessSpawnerFilesTests
}  // namespace auren
