// The folders of the user-wide stores: written by their owner only (root's
// `murmel words add` in another user's support folder is refused before it
// makes anything there, as a meeting of another user is), and cleared of what
// killed writes left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/VocabularyLists.hpp"

namespace auren {
namespace UserStoreFolderTests {

namespace fs = std::filesystem;
using testsupport::errorOf;
using testsupport::TemporaryFolder;

// One write of each store into `folder`.
struct Write {
    const char* subject;
    std::function<void(const fs::path& folder, const SystemEnv& env)> write;
    // Whether it shares its folder with the others (and ages the temporaries
    // it finds there), rather than clearing a folder of its own.
    bool shared = true;
};

std::vector<Write> writes() {
    return {
        {"word list",
         [](const fs::path& folder, const SystemEnv& env) {
             WordListStore(folder / "words.json", env).update([](WordList& list) {
                 list.add("RootTerm", WordListSource::user, testsupport::listDay);
             });
         }},
        {"pronunciation list",
         [](const fs::path& folder, const SystemEnv& env) {
             PronunciationStore(folder / "pronunciations.json", env).update([](PronunciationList& list) {
                 return list.set("Nginx", "engine x", testsupport::listDay);
             });
         }},
        {"corrections",
         [](const fs::path& folder, const SystemEnv& env) {
             CorrectionsFile::update(folder / "corrections.json", [](CorrectionList&) {}, env);
         }},
        {"settings", [](const fs::path& folder, const SystemEnv& env) { UserDefaults(folder, env).set("rate", 0.5); },
         false},
        {"history",
         [](const fs::path& folder, const SystemEnv& env) { DictationHistoryStore(folder, env).clear(env.wallNow()); },
         false},
    };
}

TEST(UserStoreFolder, EachStoreRefusesAFolderOfAnotherUserAndMakesNothingThere) {
    for (const Write& store : writes()) {
        SCOPED_TRACE(store.subject);
        TemporaryFolder folder;
        // The process writes as a user who is not the folder's owner.
        SystemEnv other = testsupport::testEnv();
        other.effectiveUser = [] { return ::geteuid() + 1; };
        const auto error = errorOf([&] { store.write(folder.path(), other); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::permissionDenied);
        EXPECT_EQ(error->message(), "The " + std::string(store.subject) + " folder belongs to another user (uid " +
                                        std::to_string(::geteuid()) +
                                        "); run the command as that user, so that its files stay theirs.");
        EXPECT_TRUE(testsupport::namesIn(folder.path()).empty());

        // Its owner writes it.
        store.write(folder.path(), testsupport::testEnv());
        EXPECT_FALSE(testsupport::namesIn(folder.path()).empty());
    }
}

TEST(UserStoreFolder, AWriteOfTheSupportFolderRemovesTheTemporariesKilledWritesLeftThere) {
    const auto age = [](const fs::path& file, std::chrono::seconds ago) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - ago);
    };
    for (const Write& store : writes()) {
        if (!store.shared) continue;
        SCOPED_TRACE(store.subject);
        TemporaryFolder folder;
        const std::string killed = "." + newUUIDString() + ".tmp";
        const std::string underWay = "." + newUUIDString() + ".tmp";
        for (const std::string& name : {killed, underWay, std::string(".notes.tmp")})
            testsupport::writeFile(folder / name, "partial");
        // Past the grace of a stranded removal, and well inside it.
        age(folder / killed, std::chrono::hours(1));
        age(folder / ".notes.tmp", std::chrono::hours(1));
        age(folder / underWay, std::chrono::seconds(10));
        store.write(folder.path(), testsupport::testEnv());
        const std::vector<std::string> names = testsupport::namesIn(folder.path());
        EXPECT_EQ(std::count(names.begin(), names.end(), killed), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), underWay), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), ".notes.tmp"), 1);
    }
}

}  // namespace UserStoreFolderTests
}  // namespace auren
