/*
 * Runs the set, remove and list verbs against a store in a temporary folder and compares whole
 * reports: the lines about what was done, the lines about what was refused or skipped, and a
 * closing number that is 0 or 1. The fixture gives each test its own empty store. Some tests write
 * the file directly to reach a state, such as a full list or a newer schema, before calling the
 * verbs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/UserStores/PronunciationCommand.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "WordListStoreTestSupport.hpp"

namespace auren {
namespace PronunciationCommandTests {

using namespace auren::testsupport;
using Report = WordListCommand::Report;
using Strings = std::vector<std::string>;

// Differs from listDay, so a test can tell whether changing an entry also changes its date.
const Date later = dateFromUnixSeconds(1'800'000'000);

class PronunciationCommandTest : public ::testing::Test {
protected:
    PronunciationCommandTest() : store(folder / "pronunciations.json", testEnv()) {}

    Report set(std::string_view written, std::string_view sayAs, Date at = listDay) {
        return PronunciationCommand::set(written, sayAs, store, at);
    }

    // Must stay declared before store: members are initialised in this order, and the constructor
    // builds the store's path from folder.
    TemporaryFolder folder;
    PronunciationStore store;
};

TEST_F(PronunciationCommandTest, SettingAddsChangesOrKeepsAnEntry) {
    EXPECT_TRUE(PronunciationCommand::list(store).empty());
    EXPECT_EQ(set("GIF", "jif"), (Report{{"Added: GIF \u2192 jif.", "The pronunciation list has 1 entry."}, {}, 0}));
    // Spaces at the ends are dropped and inner runs shrink to one, so " nasa  rocket " is kept as
    // "nasa rocket".
    EXPECT_EQ(set("  NASA ", " nasa  rocket "),
              (Report{{"Added: NASA \u2192 nasa rocket.", "The pronunciation list has 2 entries."}, {}, 0}));

    // Although this change is made with the date later, the entry keeps its first place and its
    // listDay date, as the load below shows.
    EXPECT_EQ(set("GIF", "gif", later),
              (Report{{"Changed: GIF \u2192 gif (was jif).", "The pronunciation list has 2 entries."}, {}, 0}));
    EXPECT_EQ(store.load().entries()[0], (Pronunciation{"GIF", "gif", listDay}));

    const std::string bytes = readFile(store.url());
    // After trimming, " gif" equals what is stored. That is reported as already listed with 0, not
    // as a failure, and the file keeps its bytes.
    EXPECT_EQ(set("GIF", " gif"),
              (Report{{"The pronunciation list has 2 entries."}, {"Already listed: GIF \u2192 gif."}, 0}));
    EXPECT_EQ(readFile(store.url()), bytes);

    EXPECT_EQ(PronunciationCommand::list(store), (Strings{"GIF \u2192 gif", "NASA \u2192 nasa rocket"}));
}

TEST_F(PronunciationCommandTest, SettingReportsWhatItRefuses) {
    set("GIF", "jif");
    const std::string oneEntry = "The pronunciation list has 1 entry.";
    // A text of spaces alone counts as missing, just like the empty string in the next call.
    EXPECT_EQ(set("SQL", "   "), (Report{{oneEntry}, {"Give the word as written and how to say it."}, 1}));
    EXPECT_EQ(set("", "sequel"), (Report{{oneEntry}, {"Give the word as written and how to say it."}, 1}));
    // 101 characters is one over the limit, which holds for the written word and for how it is
    // said.
    EXPECT_EQ(set(std::string(101, 'x'), "x"), (Report{{oneEntry}, {"Not added: longer than 100 characters."}, 1}));
    EXPECT_EQ(set("x", std::string(101, 'x')), (Report{{oneEntry}, {"Not added: longer than 100 characters."}, 1}));
}

TEST_F(PronunciationCommandTest, AFullListRefusesNewWordsButStillChangesListedOnes) {
    auto entries = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i)
        entries.push_back(
            {{"written", "word " + std::to_string(i)}, {"sayAs", "say"}, {"addedAt", "2023-11-14T22:13:20Z"}});
    // Fills the list to its limit of 1000 in one write instead of 1000 calls of set.
    writeFile(store.url(), listFile(entries));
    const std::string full = "The pronunciation list has 1000 entries.";
    EXPECT_EQ(set("new", "knew"), (Report{{full}, {"Not added: the pronunciation list is full (1000 entries)."}, 1}));
    // "word 7" is already listed, so the change needs no free place and the count stays at 1000.
    EXPECT_EQ(set("word 7", "seven"), (Report{{"Changed: word 7 \u2192 seven (was say).", full}, {}, 0}));
}

TEST_F(PronunciationCommandTest, RemovingNamesWhatWasRemovedAndWhatWasNotListed) {
    set("GIF", "jif");
    set("NASA", "nasa");
    set("SQL", "sequel");
    // Each argument is handled on its own: GIF and SQL go even though the other two fail, and
    // those failures make the number 1. Case counts, so "gif" is not GIF. A missing word is named
    // in its trimmed form, but the blank one is shown as given, with its two spaces.
    EXPECT_EQ(PronunciationCommand::remove({"GIF", " gif ", "  SQL ", "  "}, store),
              (Report{{"Removed: GIF, SQL.", "The pronunciation list has 1 entry."},
                      {"Not in the pronunciation list: gif", "Not in the pronunciation list:   "},
                      1}));
    EXPECT_EQ(PronunciationCommand::remove({"NASA"}, store),
              (Report{{"Removed: NASA.", "The pronunciation list has 0 entries."}, {}, 0}));
    EXPECT_TRUE(PronunciationCommand::list(store).empty());
}

TEST_F(PronunciationCommandTest, StoreErrorsEndTheVerbWithoutAReport) {
    writeFile(store.url(), R"({"schemaVersion": 2, "entries": []})");
    // All three verbs run while this list is built, before the loop body starts. The error leaves
    // the verb as an exception, so the caller gets no report to print.
    for (const auto& error : {errorOf([&] { set("GIF", "jif"); }), errorOf([&] { PronunciationCommand::list(store); }),
                              errorOf([&] { PronunciationCommand::remove({"GIF"}, store); })}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    }
}

}  // namespace PronunciationCommandTests
}  // namespace auren
