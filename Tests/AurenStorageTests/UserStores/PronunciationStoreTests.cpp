/*
 * Checks how the pronunciation list is kept on disk: its exact bytes, file permissions, lock file
 * and the errors for content it refuses. Changes go through update, which hands a list to the
 * caller's function and writes only when the outcome differs from what was stored. Files that
 * break a rule are written by hand, then both load and update must refuse them and leave them
 * untouched. Several tests use pairs of values on either side of a limit, such as 1000 and 1001
 * entries.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "WordListStoreTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PronunciationStoreTests {

using namespace auren::testsupport;
using Strings = std::vector<std::string>;

nlohmann::json entry(const std::string& written, const std::string& sayAs) { return pronunciationJSON(written, sayAs); }

// Numbers both texts so that no written word repeats. With 1001 entries the size is then the only
// rule broken.
nlohmann::json manyEntries(int count) {
    auto entries = nlohmann::json::array();
    for (int i = 0; i < count; ++i) entries.push_back(entry("word " + std::to_string(i), "say " + std::to_string(i)));
    return entries;
}

TEST(PronunciationStore, TheFirstChangeCreatesPrivateFilesAndAnUnchangedUpdateTouchesNothing) {
    TemporaryFolder folder;
    const auto support = folder / "support" / "Auren";
    const PronunciationStore store(support / "pronunciations.json", testEnv());
    // A missing file reads as an empty list of schema version 1, and reading creates neither the
    // file nor its parent folders.
    EXPECT_EQ(store.load(), PronunciationList());
    EXPECT_EQ(store.load().schemaVersion(), 1);
    EXPECT_FALSE(entryExists(folder / "support"));

    // The update gives back two things: what the function returned, as result, and the list as it
    // stands afterwards, as list.
    const auto update = store.update([](PronunciationList& list) { return list.set("GIF", "jif", listDay); });
    EXPECT_EQ(update.result, (PronunciationList::SetOutcome{PronunciationList::Added{{"GIF", "jif", listDay}}}));
    // The lock is a file of its own beside the list, and no temporary file remains after the
    // write.
    EXPECT_EQ(namesIn(support), (Strings{"pronunciations.json", "pronunciations.json.lock"}));
    EXPECT_EQ(permissionsOf(support), 0700u);
    EXPECT_EQ(permissionsOf(support / "pronunciations.json"), 0600u);
    EXPECT_EQ(permissionsOf(support / "pronunciations.json.lock"), 0600u);
    // The exact text matters: keys in alphabetical order, two spaces of indentation and no line
    // break at the end.
    EXPECT_EQ(readFile(store.url()),
              "{\n"
              "  \"entries\": [\n"
              "    {\n"
              "      \"addedAt\": \"2023-11-14T22:13:20Z\",\n"
              "      \"sayAs\": \"jif\",\n"
              "      \"written\": \"GIF\"\n"
              "    }\n"
              "  ],\n"
              "  \"schemaVersion\": 1\n"
              "}");
    EXPECT_EQ(store.load(), update.list);

    // Unlike the word list, nothing at all happens on disk for no change.
    const std::string bytes = readFile(store.url());
    // The plan serves here as a record of the file steps taken through env. It stays empty for the
    // unchanged update and is filled by the real change at the end, which shows that the recording
    // works.
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    PronunciationStore(store.url(), env).update([](PronunciationList& list) { list.set("GIF", "jif", listDay); });
    EXPECT_TRUE(plan.steps().empty());
    EXPECT_EQ(readFile(store.url()), bytes);

    // The function adds NASA before it throws, but it works on a list in memory. The exception
    // passes through to the caller, the file keeps its bytes and the lock is released.
    EXPECT_THROW(store.update([](PronunciationList& list) {
        list.set("NASA", "nasa", listDay);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(readFile(store.url()), bytes);
    EXPECT_TRUE(lockIsFree(support / "pronunciations.json.lock"));

    // The same environment does see a change that is written.
    PronunciationStore(store.url(), env).update([](PronunciationList& list) { list.set("NASA", "nasa", listDay); });
    EXPECT_FALSE(plan.steps().empty());
}

TEST(PronunciationStore, ACanonicallyEqualListLeavesTheFileAsItIs) {
    TemporaryFolder folder;
    const PronunciationStore store(folder / "pronunciations.json", testEnv());
    store.update([](PronunciationList& list) { list.set("Ren\u00e9e", "ruh nay", listDay); });
    const std::string bytes = readFile(store.url());
    struct stat before {};
    // The inode number tells a file that was left alone from one replaced by a new file with the
    // same bytes, which comparing the content would miss.
    ASSERT_EQ(::lstat(store.url().c_str(), &before), 0);

    // The same entry written with a combining accent is the same list.
    store.update([](PronunciationList& list) { list = PronunciationList({{"Rene\u0301e", "ruh nay", listDay}}); });
    struct stat after {};
    ASSERT_EQ(::lstat(store.url().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(store.url()), bytes);
}

TEST(PronunciationStore, HandEditedFilesThatBreakARuleAreDamaged) {
    TemporaryFolder folder;
    // Another file name still speaks of pronunciations.json and locks its lock file.
    const PronunciationStore store(folder / "mine.json", testEnv());
    // Apart from the first three, which are broken as a whole, each file has a plain fault in its
    // entries: spaces at an end, a double space inside, an empty text, a repeated word, 101
    // characters, 1001 entries or no addedAt. A version given as the string "1" also counts as
    // damage, not as an unsupported version.
    const std::vector<std::string> files{
        "not json",
        R"({"schemaVersion": 1})",
        R"({"entries": [], "schemaVersion": "1"})",
        listFile(nlohmann::json::array({entry(" GIF", "jif")})),
        listFile(nlohmann::json::array({entry("GIF", "jif ")})),
        listFile(nlohmann::json::array({entry("G  IF", "jif")})),
        listFile(nlohmann::json::array({entry("GIF", "")})),
        listFile(nlohmann::json::array({entry("GIF", "jif"), entry("GIF", "gif")})),
        listFile(nlohmann::json::array({entry("GIF", std::string(101, 'j'))})),
        listFile(nlohmann::json::array({entry(std::string(101, 'G'), "jif")})),
        listFile(manyEntries(1001)),
        listFile(nlohmann::json::array({{{"written", "GIF"}, {"sayAs", "jif"}}})),
    };
    for (const auto& file : files) {
        // Cut to 200 characters because the file with 1001 entries would flood the output of a
        // failure.
        SCOPED_TRACE(file.substr(0, 200));
        writeFile(store.url(), file);
        // A removal is tried as well as a load, since a change that took a damaged file for an
        // empty list would overwrite what the user wrote.
        const auto removeGIF = [&] { store.update([](PronunciationList& list) { list.remove("GIF"); }); };
        for (const auto& error : {errorOf([&] { store.load(); }), errorOf(removeGIF)}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error->message(), "pronunciations.json is damaged or was not written by Murmel.");
        }
        EXPECT_EQ(readFile(store.url()), file);
    }
    // The refused updates leave the lock file behind but no temporary file.
    EXPECT_EQ(namesIn(folder.path()), (Strings{"mine.json", "pronunciations.json.lock"}));
}

TEST(PronunciationStore, ListsWithinTheRulesAreRead) {
    TemporaryFolder folder;
    const PronunciationStore store(folder / "pronunciations.json", testEnv());
    // Counted in scalars this text would be one over the limit of 100. That it loads shows the
    // limit counts whole characters, with the letter and its accent as one.
    const std::string hundred = "e\u0301" + std::string(99, 'x');  // 100 characters, 101 scalars
    // GIF, Gif and gif are three different words here: a repeat means the same spelling including
    // case.
    writeFile(store.url(),
              listFile(nlohmann::json::array({entry("GIF", "jif"), entry("Gif", "gif"), entry("gif", hundred)})));
    EXPECT_EQ(store.load().entries().size(), 3u);

    // Exactly 1000 entries still load; the test above shows that 1001 do not.
    writeFile(store.url(), listFile(manyEntries(1000)));
    EXPECT_EQ(store.load().entries().size(), 1000u);
}

TEST(PronunciationStore, SchemaVersionsOutsideTheKnownRangeAreRefusedAsSuch) {
    TemporaryFolder folder;
    const PronunciationStore store(folder / "pronunciations.json", testEnv());
    struct Case {
        std::int64_t version;
        AurenError::Kind kind;
        std::string message;
    };
    // A version above 1 is unavailable, as a newer program could read it. Versions below 1 are
    // invalid input, and the message repeats the number found.
    const std::vector<Case> cases{
        {2, AurenError::Kind::unavailable,
         "pronunciations.json was written by a newer version of Murmel; update Murmel to read it."},
        {0, AurenError::Kind::invalidInput, "pronunciations.json has an unsupported schema version 0."},
        {-1, AurenError::Kind::invalidInput, "pronunciations.json has an unsupported schema version -1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Entries that break the rules do not change which error wins.
        writeFile(store.url(), listFile(nlohmann::json::array({entry(" x", "")}), c.version));
        // The version is judged before the entries. Otherwise " x" with an empty sayAs would give
        // the message about a damaged file.
        const auto error = errorOf([&] { store.load(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
    }
}

TEST(PronunciationStore, TheDefaultFileLiesInTheSupportFolder) {
    EXPECT_EQ(PronunciationStore::fileName, "pronunciations.json");
    EXPECT_EQ(PronunciationStore::defaultURL(), AurenPaths::supportRoot() / "pronunciations.json");
}

}  // namespace PronunciationStoreTests
}  // namespace auren
