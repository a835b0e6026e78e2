/*
 * Checks the store of people and their voice samples: which databases it accepts, what it puts on
 * disk and how it behaves when the file, the folder or the lock is unusable. A change passes
 * through update, which takes the lock, loads the file, runs the caller's function on the
 * database, validates the outcome and writes it only if it differs. The tests break this path at
 * one step after another and check that the stored file keeps its bytes. The builders below give a
 * valid database from which the cases depart.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerProfileStoreTests {

using namespace std::chrono;
using testsupport::errorOf;
using testsupport::TemporaryFolder;
namespace fs = std::filesystem;
using Database = SpeakerProfileDatabase;

const Date kCreated = sys_days{2024y / May / 1} + 9h;
const EmbeddingModelID kModel{"voice-model", "r1"};
const RecognitionThresholds kThresholds{0.3, 0.1, 0.5, 20};

// Fills in valid values for everything but the IDs. The default embedding has two numbers, so
// samples agree in size unless a case changes one.
VoiceprintSample sample(std::string id, std::string session, std::vector<float> embedding = {1.0F, 0.5F}) {
    VoiceprintSample value;
    value.id = std::move(id);
    value.sessionID = std::move(session);
    value.sessionName = "Meeting";
    value.speechSeconds = 30;
    value.embedding = FloatVector{std::move(embedding)};
    value.addedAt = kCreated;
    return value;
}

// The model is set even when there are no samples, so a case that needs a person without one has
// to reset it.
SpeakerProfile person(std::string id, std::vector<VoiceprintSample> samples = {}) {
    SpeakerProfile value;
    // Copied, not moved, because id is read again for the name on the next line.
    value.id = id;
    value.displayName = "Person " + id;
    value.createdAt = kCreated;
    value.lastUsedAt = kCreated;
    value.embeddingModel = kModel;
    value.samples = std::move(samples);
    return value;
}

// A database that passes every rule, with calibration set. Ada has samples from meetings S1 and S2
// and Bo has one from S1, since two people may share a meeting. The cases reach people and samples
// by position, so changing the order here changes what they test.
Database sound() {
    Database database;
    database.calibratedThresholds = kThresholds;
    database.calibratedModel = kModel;
    database.profiles = {person("ada", {sample("a1", "S1"), sample("a2", "S2")}), person("bo", {sample("b1", "S1")})};
    return database;
}

// One departure from the valid database and the message it must give.
struct ValidationCase {
    const char* name;
    std::function<void(Database&)> change;
    std::optional<std::string> message;  // absent: the database passes
};

// When a database breaks more than one rule, the message is that of the rule checked first, so the
// order of the checks is part of what is tested.
TEST(SpeakerProfileStore, ValidationRefusesWithTheFirstBrokenRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string sizes = "Voice samples of one speaker model have different sizes.";
    const std::string damaged = "A voice sample is damaged.";
    const std::string needsModel = "A person with voice samples needs their embedding model.";
    const std::string personID = "The people store has an invalid or repeated person ID.";
    const std::string sampleID = "The people store has an invalid or repeated voice sample ID.";
    const std::string perMeeting = "A person can have only one voice sample per meeting.";
    const std::string calibration = "The people store's calibration is damaged.";
    // Calibration is judged unevenly: thresholds may stand without a model, but a model without
    // thresholds is refused, and so is a model with a blank revision. IDs are held to a narrow set
    // of characters, so a space, a dot, a slash or a non-ASCII letter fails. Sample IDs must
    // differ across the whole database, while meeting IDs must differ only within one person.
    const std::vector<ValidationCase> cases{
        {"sound", [](Database&) {}, std::nullopt},
        {"newer schema", [](Database& d) { d.schemaVersion = 2; },
         "The people store has schema version 2; this version of Murmel writes version 1."},
        {"zero schema", [](Database& d) { d.schemaVersion = 0; },
         "The people store has schema version 0; this version of Murmel writes version 1."},
        {"thresholds not finite", [](Database& d) { d.calibratedThresholds->likelyMaxDistance = NAN; },
         "The people store's calibrated thresholds are damaged: a threshold is not a finite number."},
        {"thresholds with a blank model", [](Database& d) { d.calibratedModel->revision = " \n"; }, calibration},
        {"model without thresholds", [](Database& d) { d.calibratedThresholds.reset(); }, calibration},
        {"thresholds without a model", [](Database& d) { d.calibratedModel.reset(); }, std::nullopt},
        {"empty person ID", [](Database& d) { d.profiles[0].id = ""; }, personID},
        {"person ID with a space", [](Database& d) { d.profiles[0].id = "a b"; }, personID},
        {"person ID with a dot", [](Database& d) { d.profiles[0].id = "a.b"; }, personID},
        {"non-ASCII person ID", [](Database& d) { d.profiles[0].id = "\xC3\xA9"; }, personID},
        {"repeated person ID", [](Database& d) { d.profiles[1].id = "ada"; }, personID},
        {"blank name", [](Database& d) { d.profiles[1].displayName = " \t\n\xE2\x80\x83"; },
         "Every person needs a name."},
        {"sample ID repeated across people", [](Database& d) { d.profiles[1].samples[0].id = "a1"; }, sampleID},
        {"sample ID with a slash", [](Database& d) { d.profiles[0].samples[0].id = "a/1"; }, sampleID},
        {"two samples from one meeting", [](Database& d) { d.profiles[0].samples[1].sessionID = "S1"; },
         perMeeting},
        {"empty meeting ID", [](Database& d) { d.profiles[0].samples[0].sessionID = ""; }, perMeeting},
        {"samples without a model", [](Database& d) { d.profiles[1].embeddingModel.reset(); }, needsModel},
        {"model with a blank revision", [](Database& d) { d.profiles[1].embeddingModel->revision = "  "; },
         needsModel},
        {"no model and no samples", [](Database& d) { d.profiles.push_back(person("cy")); d.profiles[2].embeddingModel.reset(); },
         std::nullopt},
        {"NaN in an embedding", [nan](Database& d) { d.profiles[0].samples[0].embedding.values[1] = nan; }, damaged},
        {"infinite value", [](Database& d) { d.profiles[0].samples[0].embedding.values[0] = INFINITY; }, damaged},
        {"empty embedding", [](Database& d) { d.profiles[0].samples[0].embedding.values.clear(); }, damaged},
        {"negative speech", [](Database& d) { d.profiles[0].samples[0].speechSeconds = -0.5; }, damaged},
        {"speech not finite", [](Database& d) { d.profiles[0].samples[0].speechSeconds = INFINITY; }, damaged},
        {"zero and negative-zero speech", [](Database& d) {
             d.profiles[0].samples[0].speechSeconds = 0;
             // Negative zero is not less than zero, so it passes along with plain zero, while -0.5
             // above is refused.
             d.profiles[0].samples[1].speechSeconds = -0.0;
         }, std::nullopt},
        {"negative dropped turns", [](Database& d) { d.profiles[0].samples[0].droppedOutlierTurns = -1; }, damaged},
        {"sizes differ across people",
         [](Database& d) { d.profiles[1].samples[0].embedding.values = std::vector<float>(3, 0.5F); }, sizes},
        {"sizes differ under two models", [](Database& d) {
             // Embedding sizes are compared only among samples of the same model. Three numbers
             // beside two are accepted here because Bo now has another model; in the case before,
             // both share one and it fails.
             d.profiles[1].embeddingModel = EmbeddingModelID{"other", "r1"};
             d.profiles[1].samples[0].embedding.values = std::vector<float>(3, 0.5F);
         }, std::nullopt},
        {"two people marked as you", [](Database& d) { d.profiles[0].isSelf = d.profiles[1].isSelf = true; },
         "Only one person can be marked as you."},
        {"two people marked as you and a blank name", [](Database& d) {
             // Breaks two rules at once. The blank name is reported, which shows that names are
             // checked before the mark for yourself.
             d.profiles[0].isSelf = d.profiles[1].isSelf = true;
             d.profiles[1].displayName = "";
         }, "Every person needs a name."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Built anew for each case, so that one case's change cannot reach the next.
        Database database = sound();
        testCase.change(database);
        const auto error = errorOf([&] { SpeakerProfileStore::validate(database); });
        if (!testCase.message) {
            // The streamed message is evaluated only when the expectation fails, so error holds a
            // value whenever it is read here.
            EXPECT_FALSE(error) << error->message();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(error->message(), *testCase.message);
    }
}

TEST(SpeakerProfileStore, MissingFolderLoadsTheEmptyStoreAndCreatesNothing) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    // No folder at all counts as an empty store, not as an error, and a read leaves the disk as it
    // was.
    EXPECT_EQ(store.load(), Database::empty());
    EXPECT_FALSE(testsupport::entryExists(root / "Speakers"));
    EXPECT_EQ(store.databaseURL(), root / "Speakers" / "profiles.json");
    EXPECT_EQ(store.forgetJournalURL(), root / "Speakers" / "forget-journal.jsonl");
}

TEST(SpeakerProfileStore, FirstChangeCreatesAPrivateFolderLockAndFile) {
    TemporaryFolder root;
    // With a umask of 0 the system takes no permission bits away. The modes 0700 and 0600 found
    // below must therefore have been asked for by the store itself.
    const testsupport::UmaskScope umask(0);
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    // Has to exist before the update, so that it sees the line logged by the save.
    LogCapture capture;
    // Whatever the function returns is handed back by update, here the 7.
    const int result = store.update([](Database& database) {
        database.profiles.push_back(person("ada", {sample("a1", "S1")}));
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(testsupport::permissionsOf(root / "Speakers"), 0700u);
    EXPECT_EQ(testsupport::permissionsOf(root / "Speakers" / "profiles.json"), 0600u);
    EXPECT_TRUE(testsupport::entryExists(root / "Speakers" / "profiles.lock"));
    EXPECT_EQ(store.load().profiles.size(), 1u);
    EXPECT_TRUE(capture.contains("Saved the people store: 1 people, 1 voice samples"));
    // Written as the record encodes itself, pretty-printed.
    EXPECT_EQ(testsupport::readFile(store.databaseURL()), AurenJSON::encode(store.load(), true));

    char value[16] = {};
    // Not every file system supports user attributes. A negative result skips the check instead of
    // failing the test there.
    const auto size = ::getxattr((root / "Speakers").c_str(), "user.xdg.robots.backup", value, sizeof value);
    if (size >= 0) {
        // getxattr adds no terminating null, so the string is built from the returned size.
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), "false");
    }
}

TEST(SpeakerProfileStore, UpdateThatChangesNothingLeavesTheFileAlone) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    store.update([](Database& database) { database.profiles.push_back(person("ada", {sample("a1", "S1")})); });
    struct stat before {};
    ASSERT_EQ(::stat(store.databaseURL().c_str(), &before), 0);

    LogCapture capture;
    // The name is changed and then changed back. What counts is the database at the end, not
    // whether the function touched it, so nothing is written.
    const std::string result = store.update([](Database& database) {
        database.profiles[0].displayName = "Changed";
        database.profiles[0].displayName = "Person ada";
        return std::string("body ran");
    });
    EXPECT_EQ(result, "body ran");
    struct stat after {};
    ASSERT_EQ(::stat(store.databaseURL().c_str(), &after), 0);
    // Inode and modification time together rule out both a replaced file and one rewritten in
    // place with the same bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // A save would log a line, so the silence also shows that none took place.
    EXPECT_TRUE(capture.messages("storage").empty());

    // With no file at all, an unchanged update writes none.
    const SpeakerProfileStore fresh(root / "Other", testsupport::testEnv());
    // The lock is taken before it is known whether anything changes. The folder and profiles.lock
    // therefore appear even though no database is written.
    fresh.update([](Database&) {});
    EXPECT_FALSE(testsupport::entryExists(fresh.databaseURL()));
    EXPECT_TRUE(testsupport::entryExists(root / "Other" / "profiles.lock"));
}

TEST(SpeakerProfileStore, FailedBodyOrValidationLeavesTheFileAsItWas) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    store.update([](Database& database) { database.profiles.push_back(person("ada")); });
    const std::string saved = testsupport::readFile(store.databaseURL());

    // The function empties the list before it throws. That touches only the database in memory,
    // and the exception reaches the caller unchanged.
    EXPECT_THROW(store.update([](Database& database) {
        database.profiles.clear();
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    const auto refused = errorOf([&] {
        // The function itself succeeds, but a second "ada" repeats an ID. Validation runs after
        // the function and before the write, so the stored file stays as saved.
        store.update([](Database& database) { database.profiles.push_back(person("ada")); });
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "The people store has an invalid or repeated person ID.");
    EXPECT_EQ(testsupport::readFile(store.databaseURL()), saved);
}

// Covers three kinds of unusable file through load, update and both locked reads. Each must report
// the same message, and update must not replace the file with a new database.
TEST(SpeakerProfileStore, StoredFilesThatCannotBeUsedAreNeverOverwritten) {
    struct Case {
        const char* name;
        std::string content;
        AurenError::Kind kind;
        std::string message;
    };
    // In the newer file, profiles is a string, which version 1 could not decode. The message about
    // a newer version shows that the version is read first. The last file decodes properly but
    // breaks a rule, as the person ID "a b" contains a space.
    const std::vector<Case> cases{
        {"newer", R"({"schemaVersion":2,"profiles":"anything"})", AurenError::Kind::unavailable,
         "profiles.json was written by a newer version of Murmel; update Murmel to read it."},
        {"no version", R"({"rememberVoices":true,"profiles":[]})", AurenError::Kind::invalidInput,
         "profiles.json is damaged or was not written by Murmel (schemaVersion: missing)."},
        {"invalid", R"({"schemaVersion":1,"rememberVoices":true,"profiles":[)" +
                        AurenJSON::encode(person("a b"), false) + "]}",
         AurenError::Kind::invalidInput, "The people store has an invalid or repeated person ID."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TemporaryFolder root;
        const SpeakerProfileStore store(root.path(), testsupport::testEnv());
        testsupport::writeFile(store.databaseURL(), testCase.content);
        LogCapture capture;
        const auto loaded = errorOf([&] { store.load(); });
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->kind(), testCase.kind);
        EXPECT_EQ(loaded->message(), testCase.message);
        // Only content that decodes and then fails validation is logged as damaged and not used.
        // The name is compared as a std::string because two char pointers would compare by
        // address.
        EXPECT_EQ(capture.contains("The people store is damaged and was not used"),
                  testCase.name == std::string("invalid"));

        bool ran = false;
        // The file is loaded before the function is called, so a file that cannot be used means
        // the function never runs.
        const auto updated = errorOf([&] { store.update([&](Database&) { ran = true; }); });
        ASSERT_TRUE(updated);
        EXPECT_EQ(updated->message(), testCase.message);
        EXPECT_FALSE(ran);
        EXPECT_EQ(testsupport::readFile(store.databaseURL()), testCase.content);

        // A locked read still runs, with the error.
        const std::string seen = store.withLockedRead([](const SpeakerProfileStore::LoadOutcome& outcome) {
            // The outcome holds either the database or the error, so the function has to ask which
            // one it was given before reading it.
            return std::holds_alternative<AurenError>(outcome) ? std::get<AurenError>(outcome).message()
                                                                : std::string("database");
        });
        EXPECT_EQ(seen, testCase.message);
        // Unlike the locked read above, this one has no way to pass an error to its function, so
        // it throws.
        EXPECT_THROW(store.withLockedDatabase([](const Database&) {}), AurenError);
    }
}

TEST(SpeakerProfileStore, LockedReadsSeeTheDatabase) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    store.update([](Database& database) { database.profiles.push_back(person("ada")); });
    // Hands back what the function returns, here the number of people.
    EXPECT_EQ(store.withLockedDatabase([](const Database& database) { return database.profiles.size(); }), 1u);
    const bool sawDatabase = store.withLockedRead([](const SpeakerProfileStore::LoadOutcome& outcome) {
        return std::holds_alternative<Database>(outcome);
    });
    EXPECT_TRUE(sawDatabase);
}

// Thresholds are calibrated on the stored samples, so a change of the samples makes them out of
// date.
TEST(SpeakerProfileStore, ChangedSamplesResetTheCalibration) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root.path(), testsupport::testEnv());
    store.update([](Database& database) { database = sound(); });
    // Started after the first update, so the logged reset must come from the second one. That also
    // proves the calibration was still there after the first save.
    LogCapture capture;
    // Removes Ada's second sample, a2. The remaining database is valid, so the reset follows from
    // the changed samples and not from a refused save.
    store.update([](Database& database) { database.profiles[0].samples.pop_back(); });
    const Database saved = store.load();
    EXPECT_FALSE(saved.calibratedThresholds);
    // The model has to go together with the thresholds, because a model without thresholds fails
    // validation.
    EXPECT_FALSE(saved.calibratedModel);
    EXPECT_TRUE(saved.calibrationResetAt);
    EXPECT_TRUE(capture.contains("The voice samples changed, so the recognition calibration was reset"));
}

TEST(SpeakerProfileStore, UpdateGivesUpWhileAnotherProcessHoldsTheLock) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    // Creates the folder and the database first, so that there is saved content to compare with
    // once the lock is refused.
    store.update([](Database& database) { database.profiles.push_back(person("ada")); });
    const std::string saved = testsupport::readFile(store.databaseURL());
    {
        // The lock is held by a separate process for the length of this block; leaving the block
        // ends the hold.
        const testsupport::LockHolderProcess holder(root / "Speakers" / "profiles.lock");
        bool ran = false;
        const auto error = errorOf([&] {
            store.update([&](Database& database) {
                ran = true;
                database.profiles.clear();
            });
        });
        ASSERT_TRUE(error);
        // The refusal is of the unavailable kind, because trying again later can succeed.
        EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error->message(), "People are being saved by another Murmel window or command; try again.");
        // The function runs only once the lock is held, so a caller's side effects do not happen
        // when update gives up.
        EXPECT_FALSE(ran);
    }
    EXPECT_EQ(testsupport::readFile(store.databaseURL()), saved);
    // Once the other process is gone, the lock is free again.
    store.update([](Database& database) { database.profiles.clear(); });
    EXPECT_TRUE(store.load().profiles.empty());
}

// Leftovers are recognised by the form of their name and by being regular files; both must hold.
TEST(SpeakerProfileStore, PurgeRemovesOnlyLeftoverTemporaryFiles) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root.path(), testsupport::testEnv());
    // Only the first two names fit: a dot, a part that is not empty and has no dot in it, then
    // .tmp. In "..tmp" that part is empty, ".a.b.tmp" has a dot inside it, ".tmp" is too short and
    // "notes.tmp" lacks the leading dot.
    for (const char* name : {".0F8E-AB12.tmp", ".x.tmp", ".tmp", "..tmp", ".a.b.tmp", "notes.tmp"}) {
        testsupport::writeFile(root / name, "x");
    }
    // This folder and the link below have fitting names, but neither is a regular file, so both
    // stay.
    ASSERT_EQ(::mkdir((root / ".abc.tmp").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("notes.tmp", (root / ".lnk.tmp").c_str()), 0);

    LogCapture capture;
    EXPECT_EQ(store.purgeTemporaryFiles(), 2);
    EXPECT_TRUE(capture.contains("Removed 2 leftover temporary files from the people folder"));
    // The lock file is new in this list: purging takes the store's lock, so that it cannot delete
    // the temporary file of a save in progress.
    EXPECT_EQ(testsupport::namesIn(root.path()),
              (std::vector<std::string>{"..tmp", ".a.b.tmp", ".abc.tmp", ".lnk.tmp", ".tmp", "notes.tmp",
                                        "profiles.lock"}));

    LogCapture quiet;
    // With nothing left to remove, the count is 0 and no line is logged.
    EXPECT_EQ(store.purgeTemporaryFiles(), 0);
    EXPECT_TRUE(quiet.messages("storage").empty());
}

TEST(SpeakerProfileStore, AFileWhereThePeopleFolderBelongsIsRefused) {
    TemporaryFolder root;
    testsupport::writeFile(root / "Speakers", "not a folder");
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    // The function changes nothing, yet update still fails, because the folder has to be usable
    // before the lock in it can be taken.
    const auto error = errorOf([&] { store.update([](Database&) {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Speakers must be a folder, not a file or a symbolic link.");
}

// A lock of the people store that cannot be taken is named as the people
// store's, never as a session's.
TEST(SpeakerProfileStore, ALockThatCannotBeTakenIsNamedAsThePeopleStoresLock) {
    struct LockCase {
        const char* what;
        // Gets both the lock's path and the environment, so a case can spoil either what lies on
        // disk or the system call.
        std::function<void(const fs::path& lock, SystemEnv& env)> breakIt;
        AurenError expected;
    };
    // The link points at nothing, and the expected reason is ELOOP, which shows that the link
    // itself is refused and not followed. The named pipe is refused for its type.
    const std::vector<LockCase> cases{
        {"a link", [](const fs::path& lock, SystemEnv&) { fs::create_symlink("elsewhere", lock); },
         AurenError::io("Cannot open the people store's lock: " + systemReason(ELOOP) + ".")},
        {"no regular file", [](const fs::path& lock, SystemEnv&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         AurenError::invalidInput("The people store's lock profiles.lock is not a regular file.")},
        {"a failed lock step",
         [](const fs::path&, SystemEnv& env) {
             // Fails the way a system call does, with -1 and the reason in errno, from which the
             // expected message takes its text.
             env.files.lock = [](int, int) {
                 errno = ENOLCK;
                 return -1;
             };
         },
         AurenError::io("Cannot lock the people store: " + systemReason(ENOLCK) + ".")},
    };
    for (const LockCase& given : cases) {
        TemporaryFolder root;
        // Made by hand because the lock has to be spoiled before the store is first used, when the
        // folder would not exist yet.
        ASSERT_EQ(::mkdir((root / "Speakers").c_str(), 0700), 0);
        SystemEnv env;
        // Runs before the store is built, so the store is given the environment with the failing
        // lock step already in place.
        given.breakIt(root / "Speakers" / "profiles.lock", env);
        const SpeakerProfileStore store(root / "Speakers", env);
        const auto error =
            errorOf([&] { store.update([](Database& database) { database.profiles.push_back(person("ada")); }); });
        EXPECT_EQ(error, given.expected) << given.what;
        // Without the lock nothing may be written, so the new person must not have reached the
        // disk.
        EXPECT_FALSE(fs::exists(store.databaseURL())) << given.what;
    }
}

}  // namespace SpeakerProfileStoreTests
}  // namespace auren
