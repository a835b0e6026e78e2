/*
 * Checks how a journal of lines ended by line feeds is split and how an unfinished last line is
 * removed. The split returns the finished lines and a flag for a torn tail, while the repair works
 * on the file: it refuses one over the size limit, saves a copy, then cuts the tail and returns
 * how many bytes went. A missing, empty or properly ended journal is left alone and gets no
 * backup.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AurenStorage/Files/JournalLines.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace JournalLinesTests {

TEST(JournalLines, SplitKeepsCompleteLinesAndReportsATornTail) {
    using Split = JournalLines::Split;
    const struct {
        std::string data;
        Split expected;
    } cases[] = {
        {"", {{}, false}},
        {"\n\n", {{"", ""}, false}},
        {"abc", {{}, true}},
        {"abc\n", {{"abc"}, false}},
        {"line1\nline2", {{"line1"}, true}},
        {"a\n\nb\n", {{"a", "", "b"}, false}},
    };
    // A line feed ends a line rather than separating two, so "\n\n" is two empty lines, and "abc"
    // is no line at all but only a torn tail.
    for (const auto& c : cases) EXPECT_EQ(JournalLines::split(c.data), c.expected) << c.data;
}

TEST(JournalLines, RepairCutsOnlyATornTailAfterABackup) {
    const struct {
        std::string data;
        // The count of bytes cut, or nullopt when there was nothing to cut. In "a\nbc" the last
        // line feed is at index 1, so two bytes are kept and two dropped.
        std::optional<std::size_t> dropped;
        std::string kept;
    } cases[] = {
        {"", std::nullopt, ""},
        {"a\n", std::nullopt, "a\n"},
        {"a\n\n", std::nullopt, "a\n\n"},
        {"abc", 3, ""},
        {"a\nbc", 2, "a\n"},
    };
    for (const auto& c : cases) {
        testsupport::TemporaryFolder folder;
        const auto journal = folder / "edits.jsonl";
        const auto backup = folder / "edits.torn.jsonl";
        testsupport::writeFile(journal, c.data);
        EXPECT_EQ(JournalLines::repairTornTail(journal, backup, 64, testsupport::testEnv()), c.dropped) << c.data;
        EXPECT_EQ(testsupport::readFile(journal), c.kept) << c.data;
        if (c.dropped) {
            // The backup holds the whole journal as it was before the cut, not just the dropped
            // bytes.
            EXPECT_EQ(testsupport::readFile(backup), c.data);
        } else {
            EXPECT_FALSE(testsupport::entryExists(backup)) << c.data;
        }
    }
}

TEST(JournalLines, RepairLeavesAMissingJournalAndRefusesAnOversizedOne) {
    testsupport::TemporaryFolder folder;
    const auto journal = folder / "edits.jsonl";
    const auto backup = folder / "edits.torn.jsonl";
    EXPECT_EQ(JournalLines::repairTornTail(journal, backup, 64, testsupport::testEnv()), std::nullopt);

    // Refused even when it ends with a line feed.
    testsupport::writeFile(journal, "0123456789\n");
    // The text is 11 bytes against a limit of 4. The size counts before the tail is considered, so
    // the journal stays untouched and no backup appears.
    const auto error = testsupport::errorOf([&] { JournalLines::repairTornTail(journal, backup, 4, testsupport::testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "edits.jsonl is larger than Murmel expects.");
    EXPECT_EQ(testsupport::readFile(journal), "0123456789\n");
    EXPECT_FALSE(testsupport::entryExists(backup));
}

}  // namespace JournalLinesTests
}  // namespace auren
