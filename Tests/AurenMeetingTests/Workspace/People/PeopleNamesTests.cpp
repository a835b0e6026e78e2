/*
 * Tests the cache of people's display names from both ends. The first tests drive it through a
 * fake source that supplies the stamp and the names, counts the calls and can hold the cache's
 * queue at a door, so that overlapping requests come in a known order. The later ones use real
 * files in a temporary store, to show how bytes become a list and how links, folders, failed reads
 * and deletion are answered. Sources, doors and folders are declared before the cache that uses
 * them, so that the cache is destroyed first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenMeeting/Workspace/People/PeopleNames.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestGate.hpp"

namespace auren {
namespace PeopleNamesTests {

using namespace PeopleStoreFixture;
using Names = std::vector<std::string>;
using Stamp = PeopleNames::Stamp;

// A door the cache's queue waits at until the test opens it.
using Door = testsupport::TestGate;

// A source of names whose stamp and names the test sets, counting the
// calls the cache makes; it may hold either call at a door.
class FakeSource {
public:
    void set(std::optional<Stamp> stamp, Names names = {}) {
        std::lock_guard lock(mutex_);
        stamp_ = stamp;
        names_ = std::move(names);
    }
    int stamps() {
        std::lock_guard lock(mutex_);
        return stampCalls_;
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return readCalls_;
    }

    // Read on the cache's queue without the mutex, so a test sets them before its first call to
    // the cache. A null door holds nothing.
    Door* stampDoor = nullptr;
    Door* readDoor = nullptr;

    // Both functions capture this, so the source must outlive the cache it returns.
    std::unique_ptr<PeopleNames> cache() {
        return std::make_unique<PeopleNames>(
            [this] {
                // The wait comes before the lock; a call held at the door with the mutex taken
                // would also block set(), stamps() and reads(). A held call is therefore not
                // counted yet.
                if (stampDoor != nullptr) stampDoor->wait();
                std::lock_guard lock(mutex_);
                ++stampCalls_;
                return stamp_;
            },
            [this] {
                if (readDoor != nullptr) readDoor->wait();
                std::lock_guard lock(mutex_);
                ++readCalls_;
                return names_;
            });
    }

private:
    std::mutex mutex_;
    std::optional<Stamp> stamp_;
    Names names_;
    int stampCalls_ = 0;
    int readCalls_ = 0;
};

// The two stamps share their first entry, which for a real file is the inode number, and differ in
// three later ones, so a change behind the same inode must count as a change.
constexpr Stamp kFirst{1, 10, 100, 0, 100, 0};
constexpr Stamp kSecond{1, 12, 100, 5, 100, 5};

TEST(PeopleNames, TheFirstCallAnswersAtOnceAndStartsTheFirstRead) {
    FakeSource source;
    Door door;
    source.stampDoor = &door;
    source.set(kFirst, {"Ann"});
    const auto cache = source.cache();

    EXPECT_EQ(cache->current(), Names{});  // the read waits at the door
    door.open();
    EXPECT_EQ(cache->refreshed(), Names{"Ann"});
    EXPECT_EQ(source.reads(), 1);
}

TEST(PeopleNames, ReadsOnlyWhenTheStampChanges) {
    struct Step {
        const char* name;
        std::optional<Stamp> stamp;
        Names fileNames;  // what a read would find
        Names cached;
        int reads;        // reads so far
    };
    // The unchanged steps offer "Changed" so that a needless read would show in the names as well
    // as in the count. "back" returns with the stamp seen before the deletion and is still read, 2
    // to 3, so a missing file must also clear the remembered stamp. An empty result is remembered
    // like any other: "Cy" stays unread while the stamp is kFirst.
    const std::vector<Step> steps{
        {"no file at first", std::nullopt, {}, {}, 0},
        {"still none", std::nullopt, {}, {}, 0},
        {"the file appears", kFirst, {"Ann"}, {"Ann"}, 1},
        {"unchanged", kFirst, {"Changed"}, {"Ann"}, 1},
        {"unchanged again", kFirst, {"Changed"}, {"Ann"}, 1},
        {"rewritten", kSecond, {"Bo"}, {"Bo"}, 2},
        {"deleted", std::nullopt, {"Bo"}, {}, 2},
        {"back", kSecond, {"Bo"}, {"Bo"}, 3},
        {"damaged: no names", kFirst, {}, {}, 4},
        {"damaged, unchanged: not read again", kFirst, {"Cy"}, {}, 4},
    };
    FakeSource source;
    const auto cache = source.cache();
    for (const auto& step : steps) {
        source.set(step.stamp, step.fileNames);
        EXPECT_EQ(cache->refreshed(), step.cached) << step.name;
        EXPECT_EQ(source.reads(), step.reads) << step.name;
    }
}

TEST(PeopleNames, ARefreshAskedForWhileOneIsQueuedOrRunningIsDropped) {
    FakeSource source;
    Door door;
    source.stampDoor = &door;
    source.set(kFirst, {"Ann"});
    {
        const auto cache = source.cache();
        cache->refresh();
        door.awaitWaiter();  // running
        cache->refresh();
        EXPECT_EQ(cache->current(), Names{});
        cache->refresh();
        // The door must open inside the scope, or the cache's destructor would wait for a refresh
        // that cannot end. Leaving the scope makes the counts below final.
        door.open();
    }  // the cache finishes its queue before it goes
    EXPECT_EQ(source.stamps(), 1);
    EXPECT_EQ(source.reads(), 1);
}

TEST(PeopleNames, RefreshedWaitsForTheRefreshAlreadyRunning) {
    FakeSource source;
    Door door;
    source.readDoor = &door;
    source.set(kFirst, {"Ann"});
    const auto cache = source.cache();
    cache->refresh();
    door.awaitWaiter();

    // Starts with a value no refresh gives, so that an answer never assigned is not taken for an
    // empty list.
    Names answer{"not answered"};
    std::thread waiter([&] { answer = cache->refreshed(); });
    // The door may open before or after the waiter asks. Either way it gets Ann from one read,
    // since a later refresh would find the stamp unchanged.
    door.open();
    waiter.join();
    EXPECT_EQ(answer, Names{"Ann"});
    EXPECT_EQ(source.reads(), 1);
}

TEST(PeopleNames, NamesOfAPeopleFileAreItsDisplayNamesInCodePointOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: no file
        Names expected;
    };
    const std::vector<Case> cases{
        {"sorted, capitals first, repeats and blanks kept",
         R"({"schemaVersion": 9, "profiles": [{"displayName": "alpha", "id": "1"}, {"displayName": "Beta"},
             {"displayName": "\u00C9mile"}, {"displayName": "Beta"}, {"displayName": ""}], "other": 1})",
         {"", "Beta", "Beta", "alpha", "\u00C9mile"}},
        {"no people", R"({"profiles": []})", {}},
        {"no file", std::nullopt, {}},
        {"not JSON", "{\"profiles\": [", {}},
        {"not an object", "[]", {}},
        {"no profiles", R"({"people": []})", {}},
        {"profiles not a list", R"({"profiles": {"displayName": "Ann"}})", {}},
        {"an entry without a name", R"({"profiles": [{"displayName": "Ann"}, {"id": "2"}]})", {}},
        {"a name that is not text", R"({"profiles": [{"displayName": "Ann"}, {"displayName": 7}]})", {}},
        {"an entry that is not an object", R"({"profiles": [{"displayName": "Ann"}, "Bo"]})", {}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that "no file" cannot find the file of the case before.
        const StoreFolder folder;
        if (c.bytes) folder.write("profiles.json", *c.bytes);
        EXPECT_EQ(PeopleNames::names(folder.file(), testsupport::testEnv()), c.expected) << c.name;
    }
}

TEST(PeopleNames, AStoresCacheReadsThroughTheStoresEnvironment) {
    const StoreFolder folder;
    folder.write("profiles.json", R"({"profiles": [{"displayName": "Ann"}]})");
    EXPECT_EQ(PeopleNames(folder.store()).refreshed(), Names{"Ann"});

    // The same folder through a store whose file layer cannot read the file.
    const SystemEnv failingRead = testsupport::envWithHooks(
        {.failCall = [](const std::string& call) { return call == "read profiles.json" ? EIO : 0; }});
    // The store is a temporary that ends with this line, so the refresh below works from what the
    // cache kept of it.
    PeopleNames cache(SpeakerProfileStore(folder.store().directory(), failingRead));
    EXPECT_EQ(cache.refreshed(), Names{});
}

TEST(PeopleNames, APeopleFileThatIsALinkOrAFolderHasNoNames) {
    const StoreFolder folder;
    testsupport::writeFile(folder.path("elsewhere.json"), R"({"profiles": [{"displayName": "Ann"}]})");
    std::filesystem::create_directories(folder.store().directory());
    std::filesystem::create_symlink(folder.path("elsewhere.json"), folder.file());

    PeopleNames cache(folder.store());
    EXPECT_EQ(cache.refreshed(), Names{});
    struct stat link {};
    // lstat describes the link itself; stat would follow it and give the inode of elsewhere.json.
    ASSERT_EQ(::lstat(folder.file().c_str(), &link), 0);
    EXPECT_EQ(PeopleNames::stamp(folder.file()).value()[0], static_cast<std::int64_t>(link.st_ino))
        << "the stamp is the link's own";

    // Removes the link and not its target, which frees the path for a folder of the same name.
    std::filesystem::remove(folder.file());
    std::filesystem::create_directory(folder.file());
    EXPECT_EQ(PeopleNames::names(folder.file(), testsupport::testEnv()), Names{});
}

TEST(PeopleNames, FollowsTheStoresFileThroughChangesAndDeletion) {
    const StoreFolder folder;
    PeopleNames cache(folder.store());
    EXPECT_EQ(cache.refreshed(), Names{});
    EXPECT_EQ(PeopleNames::stamp(folder.file()), std::nullopt);

    SpeakerProfileDatabase database;
    database.profiles = {person("1", "alpha"), person("2", "Beta")};
    folder.save(database);
    EXPECT_EQ(cache.refreshed(), (Names{"Beta", "alpha"}));

    database.profiles.push_back(person("3", "Cy"));
    folder.save(database);
    EXPECT_EQ(cache.refreshed(), (Names{"Beta", "Cy", "alpha"}));

    std::filesystem::remove(folder.file());
    EXPECT_EQ(cache.refreshed(), Names{});
    // Saves the same people as before the deletion; their names must come back although the list
    // itself has not changed.
    folder.save(database);
    EXPECT_EQ(cache.refreshed(), (Names{"Beta", "Cy", "alpha"}));
}

}  // namespace PeopleNamesTests
}  // namespace auren
