/*
 * Checks how WordListStore reads, changes, locks and stamps its file, largely by comparing raw
 * bytes, inodes and folder listings around a call. An update takes the lock file, reads the list,
 * hands it to the body and replaces the file only if the list came out different; loading works
 * without the lock. The stamp is what tells a caller that the file was replaced. Some tests start
 * a helper program, so that writers in truly separate processes compete for the lock.
 */
#include <gtest/gtest.h>

#include <sys/file.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "WordListStoreTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace WordListStoreTests {

using namespace auren::testsupport;
using Strings = std::vector<std::string>;

// Ignores what add returns, so a duplicate or refused term goes unnoticed here; errors thrown by
// the store still reach the caller, which the tests below rely on.
void addTerm(const WordListStore& store, const std::string& term) {
    store.update([&](WordList& list) { list.add(term, WordListSource::user, listDay); });
}

nlohmann::json entry(const std::string& text) { return wordListEntryJSON(text); }

TEST(WordListStore, WithoutAFileNothingIsCreatedButTheFolderAndTheLock) {
    TemporaryFolder folder;
    const auto support = folder / "support" / "Auren";
    const WordListStore store(support / "words.json", testEnv());

    EXPECT_EQ(store.load(), WordList());
    EXPECT_EQ(store.load().schemaVersion(), 1);
    EXPECT_EQ(store.stamp(), std::nullopt);
    EXPECT_FALSE(entryExists(folder / "support"));  // reading creates nothing

    // The update needs its folder and lock before it can read, so these appear even though the
    // body changes nothing. Without a file there is no stamp to return.
    const auto update = store.update([](WordList& list) { return list.count(); });
    EXPECT_EQ(update.result, 0u);
    EXPECT_EQ(update.stamp, std::nullopt);
    EXPECT_EQ(namesIn(support), Strings{"words.json.lock"});
    EXPECT_EQ(permissionsOf(support), 0700u);
    EXPECT_EQ(permissionsOf(support / "words.json.lock"), 0600u);
}

TEST(WordListStore, TheFirstChangeWritesAPrivateFileAndReturnsItsStamp) {
    TemporaryFolder folder;
    const auto support = folder / "support";
    const WordListStore store(support / "words.json", testEnv());

    // Whatever the body returns comes back as update.result, next to the stamp and the list as
    // stored.
    const auto update = store.update([](WordList& list) {
        list.add("Kubernetes", WordListSource::user, listDay);
        return list.addHeardAs({"cube so"}, "kubernetes").has_value();
    });
    EXPECT_TRUE(update.result);
    ASSERT_TRUE(update.stamp);
    EXPECT_EQ(update.stamp, store.stamp());
    EXPECT_EQ(namesIn(support), (Strings{"words.json", "words.json.lock"}));
    EXPECT_EQ(permissionsOf(support), 0700u);
    EXPECT_EQ(permissionsOf(support / "words.json"), 0600u);
    EXPECT_EQ(permissionsOf(support / "words.json.lock"), 0600u);
    EXPECT_EQ(update.stamp->size, static_cast<std::int64_t>(readFile(support / "words.json").size()));

    // Pins the format byte for byte: keys in alphabetical order, an indent of two spaces and no
    // newline at the end. A change in the serializer would show here even if the file still
    // loaded.
    EXPECT_EQ(readFile(support / "words.json"),
              "{\n"
              "  \"entries\": [\n"
              "    {\n"
              "      \"addedAt\": \"2023-11-14T22:13:20Z\",\n"
              "      \"heardAs\": [\n"
              "        \"cube so\"\n"
              "      ],\n"
              "      \"source\": \"user\",\n"
              "      \"text\": \"Kubernetes\"\n"
              "    }\n"
              "  ],\n"
              "  \"schemaVersion\": 1\n"
              "}");
    EXPECT_EQ(store.load(), update.list);
}

TEST(WordListStore, TheStampChangesWhenAnotherProcessRewritesTheFile) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    addTerm(store, "alpha");
    const auto before = store.stamp();
    ASSERT_TRUE(before);

    // Same bytes, written by another process: only the replacing rename's new
    // inode is certain to differ.
    ASSERT_EQ(runWriter({"rewrite", store.url().string()}), 0);
    const auto after = store.stamp();
    ASSERT_TRUE(after);
    // The size is the same on both sides, so a stamp made of the size alone would miss this
    // rewrite.
    EXPECT_NE(after->inode, before->inode);
    EXPECT_EQ(after->size, before->size);
    EXPECT_NE(after, before);
    EXPECT_EQ(store.stamp(), after);  // stable while nobody writes

    ASSERT_EQ(runWriter({"add", store.url().string(), "beta"}), 0);
    EXPECT_NE(store.stamp(), after);
    EXPECT_EQ(store.load().terms(), (Strings{"alpha", "beta"}));
}

TEST(WordListStore, AnUnchangedUpdateKeepsTheBytesAndStampButFlushesFileThenFolder) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    addTerm(store, "alpha");
    const std::string bytes = readFile(store.url());
    const auto stamp = store.stamp();

    // The plan records the file steps of the store that runs with it. It is handed over by pointer
    // and so has to outlive the environment and the store.
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    const WordListStore watched(store.url(), env);
    const auto returned =
        watched.update([](WordList& list) { list.add("ALPHA", WordListSource::user, listDay); }).stamp;
    // No write or rename shows up, just the two flushes in this order: the first makes the
    // contents durable, the second the file's name in its folder.
    EXPECT_EQ(plan.steps(), (Strings{"fsync words.json", "fsync " + folder.path().filename().string() + "/"}));
    EXPECT_EQ(readFile(store.url()), bytes);
    EXPECT_EQ(store.stamp(), stamp);
    EXPECT_EQ(returned, stamp);

    // A failed flush ends the update with its error.
    FaultPlan failing(0);
    const SystemEnv failingEnv = envWithHooks({.faultPlan = &failing});
    const WordListStore failingStore(store.url(), failingEnv);
    // Even an empty body gets as far as the flush, so an update that changes nothing can still
    // fail.
    const auto error = errorOf([&] { failingStore.update([](WordList&) {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(readFile(store.url()), bytes);
}

TEST(WordListStore, ACanonicallyEqualSpellingLeavesTheFileAsItIs) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    store.update([](WordList& list) {
        list.add("Ren\u00e9e", WordListSource::user, listDay);
        list.setHeardAs({"ren\u00e9"}, "Ren\u00e9e");
    });
    const std::string bytes = readFile(store.url());
    const auto stamp = store.stamp();

    // The same spelling with a combining accent: equal, so not rewritten.
    const auto update = store.update([](WordList& list) { return list.setHeardAs({"rene\u0301"}, "Rene\u0301e"); });
    // The phrase and the term are found although they are spelled differently: U+00E9 equals "e"
    // followed by U+0301 under canonical equivalence. A result is present, but with nothing added
    // or removed.
    ASSERT_TRUE(update.result);
    EXPECT_TRUE(update.result->added.empty());
    EXPECT_TRUE(update.result->removed.empty());
    // The two spellings differ in bytes, two for the composed letter and three for the combined
    // one, so a bytewise comparison of the lists would have rewritten the file.
    EXPECT_EQ(readFile(store.url()), bytes);
    EXPECT_EQ(store.stamp(), stamp);
}

TEST(WordListStore, ReadsUpToFourMebibytes) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    std::string file = listFile(nlohmann::json::array({entry("alpha")}));
    // JSON allows blanks after the value, so the padding raises the size to exactly the limit
    // without changing the content.
    file.append(static_cast<std::size_t>(WordListStore::maxBytes) - file.size(), ' ');
    writeFile(store.url(), file);
    EXPECT_EQ(store.load().terms(), Strings{"alpha"});

    writeFile(store.url(), file + " ");
    const auto error = errorOf([&] { store.load(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(error->message(), "words.json is larger than Murmel expects.");
    // An update has to read the file first, so it fails as loading does and leaves the oversized
    // file in place.
    EXPECT_TRUE(errorOf([&] { addTerm(store, "beta"); }));
    EXPECT_EQ(readFile(store.url()), file + " ");
}

TEST(WordListStore, ANewerSchemaIsUnavailableNeverDamaged) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    // The second file has a number for entries, which would count as damage under schema 1. It is
    // still reported as newer, so the version has to be judged before the entries.
    const Strings files{listFile(nlohmann::json::array({entry("alpha")}), 2), R"({"schemaVersion": 2, "entries": 5})"};
    for (const auto& file : files) {
        writeFile(store.url(), file);
        for (const auto& error : {errorOf([&] { store.load(); }), errorOf([&] { addTerm(store, "beta"); })}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(error->message(), "words.json was written by a newer Murmel (schema 2).");
        }
        EXPECT_EQ(readFile(store.url()), file);
    }
}

TEST(WordListStore, FilesThatAreNotAWordListAreDamaged) {
    TemporaryFolder folder;
    // Another file name still speaks of words.json and locks words.json.lock.
    const WordListStore store(folder / "other.json", testEnv());
    // In turn: no JSON at all, a top level that is no object, a missing key, a version that is not
    // an integer, entries that are no array, entries with a wrong or missing field, and text that
    // is not UTF-8.
    const std::vector<std::string> files{
        "",
        "not json",
        "[]",
        R"({"schemaVersion": 1})",
        R"({"entries": []})",
        R"({"schemaVersion": "1", "entries": []})",
        R"({"schemaVersion": 1.5, "entries": []})",
        R"({"schemaVersion": 1, "entries": {}})",
        R"({"schemaVersion": 1, "entries": [{"text": 5, "addedAt": "2023-11-14T22:13:20Z", "source": "user"}]})",
        R"({"schemaVersion": 1, "entries": [{"text": "a", "addedAt": "yesterday", "source": "user"}]})",
        R"({"schemaVersion": 1, "entries": [{"text": "a", "addedAt": "2023-11-14T22:13:20Z"}]})",
        R"({"schemaVersion": 1, "entries": [{"text": "a", "addedAt": "2023-11-14T22:13:20Z", "source": "user",
            "heardAs": "b"}]})",
        "{\"schemaVersion\": 1, \"entries\": [{\"text\": \"\xff\", \"addedAt\": \"2023-11-14T22:13:20Z\", "
        "\"source\": \"user\"}]}",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        writeFile(store.url(), file);
        for (const auto& error : {errorOf([&] { store.load(); }), errorOf([&] { addTerm(store, "beta"); })}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error->message(), "words.json is damaged or was not written by Murmel.");
        }
        EXPECT_EQ(readFile(store.url()), file);
    }
    // The refused updates left nothing but the lock file, whose name does not follow that of the
    // store's file.
    EXPECT_EQ(namesIn(folder.path()), (Strings{"other.json", "words.json.lock"}));
}

TEST(WordListStore, EntriesDroppedOnReadingLeaveTheFileWithTheNextRealChange) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    // Four entries, of which two survive loading: ALPHA repeats alpha, and 101 characters are one
    // too many.
    const std::string file = listFile({entry("alpha"), entry("ALPHA"), entry(std::string(101, 'x')), entry("beta")});
    writeFile(store.url(), file);
    EXPECT_EQ(store.load().terms(), (Strings{"alpha", "beta"}));

    // Beta is already listed, so the list equals the one that was read. That comparison is with
    // the loaded list, not with the file, so all four stored entries stay.
    store.update([](WordList& list) { list.add("Beta", WordListSource::user, listDay); });
    EXPECT_EQ(readFile(store.url()), file);

    // A real change writes the list as loaded plus the new term, so the file now holds three
    // entries and the two dropped ones are gone for good.
    addTerm(store, "gamma");
    EXPECT_EQ(store.load().terms(), (Strings{"alpha", "beta", "gamma"}));
    EXPECT_EQ(nlohmann::json::parse(readFile(store.url()))["entries"].size(), 3u);
}

TEST(WordListStore, AThrowingBodyWritesNothingAndReleasesTheLock) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    addTerm(store, "alpha");
    const std::string bytes = readFile(store.url());

    // The body has already added beta when it throws, but only to the list in memory.
    EXPECT_THROW(store.update([](WordList& list) {
        list.add("beta", WordListSource::user, listDay);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(readFile(store.url()), bytes);
    // A lock still held here would block every later update. The helper also answers false when
    // the file cannot be opened, so true proves that the lock file exists as well.
    EXPECT_TRUE(lockIsFree(folder / "words.json.lock"));

    // Errors of the store itself release it too.
    writeFile(store.url(), "damaged");
    EXPECT_TRUE(errorOf([&] { addTerm(store, "beta"); }));
    EXPECT_TRUE(lockIsFree(folder / "words.json.lock"));
}

TEST(WordListStore, LinksAreRefusedAsTheFileAndAsTheLock) {
    TemporaryFolder folder;
    writeFile(folder / "real.json", listFile(nlohmann::json::array({entry("alpha")})));
    ASSERT_EQ(::symlink((folder / "real.json").c_str(), (folder / "words.json").c_str()), 0);
    const WordListStore store(folder / "words.json", testEnv());
    const auto error = errorOf([&] { store.load(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "words.json is a symbolic link; Murmel reads only regular files.");
    // The stamp describes the link itself.
    struct stat link {};
    ASSERT_EQ(::lstat((folder / "words.json").c_str(), &link), 0);
    EXPECT_EQ(store.stamp()->inode, static_cast<std::uint64_t>(link.st_ino));

    TemporaryFolder other;
    // The link points to nothing. Had the store followed it while creating the lock, "elsewhere"
    // would have appeared, which the check below rules out.
    ASSERT_EQ(::symlink((other / "elsewhere").c_str(), (other / "words.json.lock").c_str()), 0);
    const auto lockError = errorOf([&] { addTerm(WordListStore(other / "words.json", testEnv()), "alpha"); });
    ASSERT_TRUE(lockError);
    EXPECT_EQ(lockError->kind(), AurenError::Kind::io);
    EXPECT_EQ(lockError->message(), "Cannot open the word list lock: Too many levels of symbolic links.");
    EXPECT_FALSE(entryExists(other / "elsewhere"));
    EXPECT_FALSE(entryExists(other / "words.json"));
}

TEST(WordListStore, WritersInOtherProcessesWaitForTheLockAndLoseNothing) {
    TemporaryFolder folder;
    const WordListStore store(folder / "words.json", testEnv());
    addTerm(store, "first");

    // Hold the lock while two other processes try to add at once.
    const int held = ::open((folder / "words.json.lock").c_str(), O_RDWR | O_CLOEXEC);
    // The open above does not create the file; it counts on the first update having left the lock
    // file behind. O_CLOEXEC keeps the descriptor out of the helpers, so they inherit no share in
    // the held lock.
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t alpha = startWriter({"add", store.url().string(), "alpha"});
    const pid_t beta = startWriter({"add", store.url().string(), "beta"});
    // A writer in this process waits as well.
    std::thread local([&] { addTerm(store, "gamma"); });
    // Loading has to return while the lock is held: if it waited, the test would hang, since this
    // same thread releases the lock afterwards. None of the three writers can have changed the
    // file yet.
    EXPECT_EQ(store.load().terms(), Strings{"first"});
    ::flock(held, LOCK_UN);
    ::close(held);

    EXPECT_EQ(waitFor(alpha), 0);
    EXPECT_EQ(waitFor(beta), 0);
    local.join();
    Strings terms = store.load().terms();
    // Which waiting writer gets the lock first is not fixed, so the terms are sorted before they
    // are compared.
    std::sort(terms.begin(), terms.end());
    EXPECT_EQ(terms, (Strings{"alpha", "beta", "first", "gamma"}));
}

TEST(WordListStore, TheDefaultFileLiesInTheSupportFolder) {
    EXPECT_EQ(WordListStore::fileName, "words.json");
    EXPECT_EQ(WordListStore::defaultURL().filename(), "words.json");
    EXPECT_EQ(WordListStore::defaultURL().parent_path(), AurenPaths::supportRoot());
}

}  // namespace WordListStoreTests
}  // namespace auren
