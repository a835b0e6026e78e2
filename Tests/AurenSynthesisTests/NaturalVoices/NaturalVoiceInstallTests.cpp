/*
 * Drives the installation of a natural voice pack against a real temporary folder, with download,
 * warm-up, finish and verify replaced by scripted operations. A set-up takes the locks, downloads
 * into a staging folder, moves the result into place, warms it up and writes a marker; later calls
 * judge the pack by that marker. ScriptedSetUp records the calls, notices and progress, so each
 * test compares the path taken with the one expected. Other tests cover the marker's JSON, locks
 * held by another process, removal, moves and the paths.
 */
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceMarker.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalVoiceInstallTests {

namespace fs = std::filesystem;
using testsupport::thrownMessage;
using NaturalVoiceModels::Marker;

constexpr NaturalVoicePack english = NaturalVoicePack::english;

// A set-up whose network side is scripted: the download writes one small
// weights file into staging, the other operations are recorded.
struct ScriptedSetUp {
    // The operations capture `this`, so the object must stay where it was built; the tests keep it
    // as a local variable and do not copy or move it.
    ScriptedSetUp() {
        // A folder that does not exist yet, so the first run also has to create the root.
        request.root = root.path() / "models";
        request.pack = english;
        request.operations.download = [this](const fs::path& staging, NaturalVoicePack,
                                              const std::function<void(double)>& progress, std::stop_token) {
            calls.push_back("download");
            // Taken before anything is written, so it shows what the set-up left in staging to
            // resume from.
            stagingSeenByDownload = testsupport::namesIn(staging);
            // Passes the fractions on as they are, even outside 0 to 1, to show that the set-up
            // puts them in range.
            for (const double fraction : downloadProgress) progress(fraction);
            const fs::path language = NaturalVoicePackFiles::languageFolder(staging, english);
            // Fails after the progress reports but before the complete file is written. Depending
            // on the flag, staging holds three bytes of a file or nothing new.
            if (downloadFailure) {
                // A download cut after its first bytes, or before any came.
                if (failureKeepsBytes) {
                    fs::create_directories(language);
                    testsupport::writeFile(language / "model.safetensors", "wei");
                }
                throw AurenError::unavailable(*downloadFailure);
            }
            fs::create_directories(language);
            // Seven bytes, the size which the marker's inventory must show later.
            testsupport::writeFile(language / "model.safetensors", "weights");
        };
        request.operations.warmUp = [this](const fs::path&, NaturalVoicePack, std::stop_token) {
            calls.push_back("warmUp");
            if (warmUpFailure) throw AurenError::unavailable(*warmUpFailure);
        };
        request.operations.finish = [this](const fs::path&, NaturalVoicePack) { calls.push_back("finish"); };
        // The answer decides whether a pack without a usable marker is kept or fetched again.
        request.operations.verify = [this](const fs::path&, NaturalVoicePack, std::stop_token) {
            calls.push_back("verify");
            return intact;
        };
        request.notice = [this](const std::string& line) { notices.push_back(line); };
        request.progress = [this](double fraction) { progress.push_back(fraction); };
        // Counts the wait and returns at once, so that waiting for a held lock takes the tests no
        // real time.
        request.sleep = [this](BootClock::duration, std::stop_token) {
            ++sleeps;
            return true;
        };
    }

    // Lets errors through to the test; attempt() turns them into their message.
    void run() { NaturalVoiceModels::setUp(request, env); }
    std::string attempt() {
        return thrownMessage([this] { run(); });
    }

    fs::path folder() const { return NaturalVoiceModels::directory(request.root, english); }
    fs::path staging() const { return NaturalVoiceModels::stagingDirectory(request.root, english); }
    fs::path weights() const { return NaturalVoicePackFiles::languageFolder(folder(), english) / "model.safetensors"; }

    // A ready pack: the file and a marker of the pinned revision.
    void install() {
        // Only calls, notices and progress are cleared. `sleeps` and `stagingSeenByDownload` keep
        // their values, so a test that counts sleeps after an install resets the counter itself.
        run();
        calls.clear();
        notices.clear();
        progress.clear();
    }

    testsupport::TemporaryFolder root;
    SystemEnv env;
    NaturalVoiceModels::SetUpRequest request;
    std::vector<std::string> calls;
    std::vector<std::string> notices;
    std::vector<double> progress;
    std::vector<double> downloadProgress;
    std::vector<std::string> stagingSeenByDownload;
    // When set, the download fails with this text; the set-up builds its own message around it.
    std::optional<std::string> downloadFailure;
    // Tells a download that broke off midway from one that never got a byte. It has no effect
    // unless `downloadFailure` is set.
    bool failureKeepsBytes = true;
    std::optional<std::string> warmUpFailure;
    bool intact = true;
    int sleeps = 0;
};

Marker readMarker(const fs::path& folder) {
    return Marker::decode(testsupport::readFile(folder / "installed.json"));
}

TEST(NaturalVoiceInstall, SetUpFromNothingDownloadsWarmsUpAndWritesTheMarkerLast) {
    ScriptedSetUp setUp;
    // A fixed clock makes the marker's installation time comparable.
    setUp.env.wallNow = [] { return dateFromUnixSeconds(1'800'000'000); };
    // Two values out of range, one that is no number and one ordinary fraction.
    setUp.downloadProgress = {-0.5, std::numeric_limits<double>::quiet_NaN(), 0.5, 2.0};
    setUp.run();

    EXPECT_EQ(setUp.calls, (std::vector<std::string>{"download", "warmUp", "finish"}));
    EXPECT_EQ(setUp.notices, (std::vector<std::string>{NaturalVoiceModels::downloadingLine(english, false),
                                                       std::string(NaturalVoiceModels::preparingLine)}));
    // The download covers the first nine tenths: 0.5 becomes 0.45, and 2.0 is held to 1 and
    // becomes 0.9. The negative value and the NaN both become 0. The last two values, 0.92 and
    // 1.0, are added by the set-up itself.
    EXPECT_EQ(setUp.progress, (std::vector<double>{0.0, 0.0, 0.45, 0.9, 0.92, 1.0}));
    // Staging has become the pack folder, so nothing remains under the old name.
    EXPECT_FALSE(testsupport::entryExists(setUp.staging()));
    // Root and marker are for the owner alone.
    EXPECT_EQ(testsupport::permissionsOf(setUp.request.root), 0700u);
    EXPECT_EQ(testsupport::permissionsOf(setUp.folder() / "installed.json"), 0600u);
    const Marker marker = readMarker(setUp.folder());
    EXPECT_EQ(marker.schemaVersion, 1);
    EXPECT_EQ(marker.pack, english);
    EXPECT_EQ(marker.repository, NaturalVoiceModels::repository);
    EXPECT_EQ(marker.revision, std::string(NaturalVoiceModels::revision));
    EXPECT_EQ(marker.installedAt, dateFromUnixSeconds(1'800'000'000));
    // The names are relative to the language folder, not to the pack folder, and each goes with
    // its size in bytes.
    EXPECT_EQ(marker.files, (std::map<std::string, std::int64_t>{{"model.safetensors", 7}}));
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::installed);
    EXPECT_EQ(NaturalVoiceModels::installedPacks(setUp.request.root, setUp.env), std::set<NaturalVoicePack>{english});
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, NaturalVoicePack::french, setUp.env),
              DeepModelStatus::notInstalled);
}

TEST(NaturalVoiceInstall, AReadyPackIsOnlyTidiedUnlessForced) {
    ScriptedSetUp setUp;
    setUp.install();
    {
        // Another process's install of another pack holds the root lock: a
        // ready pack never needs it.
        fs::create_directories(setUp.request.root);
        // Held for the length of this block. If a ready pack asked for the root lock, run() would
        // throw here.
        const testsupport::LockHolderProcess other(NaturalVoiceModels::rootLockFile(setUp.request.root));
        setUp.run();
    }
    // The finishing step runs even for a ready pack, while download, verify and warm-up are left
    // out.
    EXPECT_EQ(setUp.calls, std::vector<std::string>{"finish"});
    EXPECT_EQ(setUp.notices, std::vector<std::string>{"The English natural voices are already installed."});
    EXPECT_EQ(setUp.progress, std::vector<double>{1.0});

    setUp.calls.clear();
    setUp.notices.clear();
    // Remains of an earlier download, which a forced set-up must not build on.
    fs::create_directories(setUp.staging());
    testsupport::writeFile(setUp.staging() / "old", "x");
    setUp.request.force = true;
    setUp.run();
    EXPECT_EQ(setUp.calls, (std::vector<std::string>{"download", "warmUp", "finish"}));
    EXPECT_EQ(setUp.notices.front(), NaturalVoiceModels::downloadingLine(english, false));
    // With `force`, staging was emptied before the download began; otherwise "old" would be listed
    // and the notice would speak of resuming.
    EXPECT_TRUE(setUp.stagingSeenByDownload.empty());
}

TEST(NaturalVoiceInstall, APartialDownloadIsResumedAndAFailedOneKept) {
    ScriptedSetUp setUp;
    setUp.downloadFailure = "the hub went away";
    EXPECT_EQ(setUp.attempt(),
              "Could not download the natural voices: the hub went away. Check the network connection, then try "
              "again; the download resumes where it stopped.");
    // The partial files are kept on purpose: the error message promises that the next attempt
    // continues from them.
    EXPECT_TRUE(testsupport::entryExists(setUp.staging()));
    // What was downloaded stays; the lock files go.
    EXPECT_EQ(testsupport::namesIn(setUp.request.root), std::vector<std::string>{"english.download"});
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::notInstalled);

    setUp.downloadFailure.reset();
    setUp.notices.clear();
    setUp.run();
    // Finding content in staging is what changes the notice from downloading to resuming.
    EXPECT_EQ(setUp.notices.front(), "Resuming natural voices (English, about 530 MB)…");
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::installed);
}

TEST(NaturalVoiceInstall, ADownloadThatBroughtNothingLeavesNothing) {
    ScriptedSetUp setUp;
    setUp.downloadFailure = "the hub went away";
    setUp.failureKeepsBytes = false;
    // With nothing saved, the message leaves out the promise to resume.
    EXPECT_EQ(setUp.attempt(),
              "Could not download the natural voices: the hub went away. Check the network connection, then try "
              "again.");
    // The empty staging folder is removed with the lock files, and only the root itself remains.
    EXPECT_EQ(testsupport::namesIn(setUp.request.root), std::vector<std::string>{});
    // A finished install leaves the pack alone, no lock file either.
    setUp.downloadFailure.reset();
    setUp.run();
    EXPECT_EQ(testsupport::namesIn(setUp.request.root), std::vector<std::string>{"english"});
}

TEST(NaturalVoiceInstall, APackInPlaceIsVerifiedWarmedUpOrSentBackToStaging) {
    struct Row {
        const char* name;
        bool intact;
        std::optional<std::string> warmUpFailure;  // in place only
        bool staleMarker;
        std::vector<std::string> calls;
    };
    // A pack without a marker is verified first and downloaded only if that fails. In the third
    // row it verifies but the first warm-up fails, so it goes back to staging, is downloaded, and
    // the second warm-up succeeds. A marker of another revision skips the verification and leads
    // straight to the download.
    const std::vector<Row> rows{
        {"unverified and intact", true, std::nullopt, false, {"verify", "warmUp", "finish"}},
        {"unverified and damaged", false, std::nullopt, false, {"verify", "download", "warmUp", "finish"}},
        {"intact but does not load", true, "no sound", false, {"verify", "warmUp", "download", "warmUp", "finish"}},
        {"of another commit", true, std::nullopt, true, {"download", "warmUp", "finish"}},
    };
    for (const Row& row : rows) {
        ScriptedSetUp setUp;
        setUp.install();
        if (row.staleMarker) {
            Marker marker = readMarker(setUp.folder());
            // Has the form of a commit hash but differs from the pinned revision.
            marker.revision = std::string(40, 'a');
            testsupport::writeFile(setUp.folder() / "installed.json", marker.encoded());
        } else {
            // The files stay in place, but without a marker nothing vouches for them.
            fs::remove(setUp.folder() / "installed.json");
        }
        setUp.intact = row.intact;
        int warmUps = 0;
        // Replaces the scripted warm-up because only the first one may fail: `warmUpFailure` of
        // the set-up would make the one after the download fail as well.
        setUp.request.operations.warmUp = [&](const fs::path&, NaturalVoicePack, std::stop_token) {
            setUp.calls.push_back("warmUp");
            if (warmUps++ == 0 && row.warmUpFailure) throw AurenError::unavailable(*row.warmUpFailure);
        };
        setUp.run();
        EXPECT_EQ(setUp.calls, row.calls) << row.name;
        // What goes back to staging is what the download resumes from.
        if (std::find(row.calls.begin(), row.calls.end(), "download") != row.calls.end()) {
            // Only the model folder is there. In the last row the pack also had a marker, which
            // has not come along, so a half-replaced pack cannot pass for an installed one.
            EXPECT_EQ(setUp.stagingSeenByDownload, std::vector<std::string>{"Models"}) << row.name;
        }
        EXPECT_TRUE(NaturalVoiceModels::isReady(setUp.request.root, english, setUp.env)) << row.name;
    }
}

// When both a rejected pack and a partial download exist, only one can have the staging name, and
// the download wins.
TEST(NaturalVoiceInstall, APackGoingBackToAnExistingStagingFolderIsDeletedInItsFavour) {
    ScriptedSetUp setUp;
    setUp.install();
    fs::remove(setUp.folder() / "installed.json");
    fs::create_directories(setUp.staging());
    testsupport::writeFile(setUp.staging() / "partial", "kept");
    setUp.intact = false;
    setUp.run();
    // "Models" would be listed here if the old pack had been merged into staging.
    EXPECT_EQ(setUp.stagingSeenByDownload, std::vector<std::string>{"partial"});
    EXPECT_EQ(setUp.notices.front(), "Resuming natural voices (English, about 530 MB)…");
}

TEST(NaturalVoiceInstall, FailuresAfterTheDownloadAndCancellation) {
    ScriptedSetUp setUp;
    // Makes the failure come after a complete download, which calls for a different message from a
    // network failure.
    setUp.warmUpFailure = "the model is empty";
    EXPECT_EQ(setUp.attempt(),
              "The natural voices were downloaded but could not be loaded on this computer (the model is empty). Try "
              "again, or download them again with --force.");
    // The pack is not ready, because a set-up that cannot load the voices does not leave a marker
    // that counts.
    EXPECT_FALSE(NaturalVoiceModels::isReady(setUp.request.root, english, setUp.env));

    // An error raised once the set-up is cancelled is a cancellation; the
    // staging folder stays.
    ScriptedSetUp cancelled;
    std::stop_source stop;
    cancelled.request.token = stop.get_token();
    cancelled.request.operations.download = [&](const fs::path& staging, NaturalVoicePack,
                                                const std::function<void(double)>&, std::stop_token) {
        testsupport::writeFile(staging / "partial", "kept");
        // The stop is requested before the throw, so the error arrives when the set-up is already
        // cancelled and its own text is dropped.
        stop.request_stop();
        throw AurenError::unavailable("interrupted");
    };
    // Neither "interrupted" nor the advice about the network appears: the user stopped the set-up,
    // so nothing failed.
    EXPECT_EQ(cancelled.attempt(), "cancelled");
    EXPECT_TRUE(testsupport::entryExists(cancelled.staging() / "partial"));
    // Both locks were given back.
    cancelled.request.token = {};
    // The copied operation still captures the first set-up, so it records its calls there. The
    // staging path comes in as an argument, so the files land in the second root.
    cancelled.request.operations.download = setUp.request.operations.download;
    // Run without catching, so a lock still held from the cancelled attempt would fail the test.
    cancelled.run();
}

TEST(NaturalVoiceInstall, TheReadinessTestTrustsOnlyPackRevisionAndInventory) {
    ScriptedSetUp setUp;
    setUp.install();
    const Marker installed = readMarker(setUp.folder());
    struct Row {
        const char* name;
        std::function<void(Marker&)> change;
        bool ready;
    };
    // Pack, revision and inventory each have to match: one byte more in a recorded size, 8 instead
    // of 7, is enough to reject the pack. Schema version and repository do not count. The row with
    // another revision picks '4' if the hash ends in '3' and '3' otherwise, so the result differs
    // whatever the pinned revision is.
    const std::vector<Row> rows{
        {"as written", [](Marker&) {}, true},
        {"no revision", [](Marker& m) { m.revision.reset(); }, false},
        {"another revision", [](Marker& m) { m.revision->back() = m.revision->back() == '3' ? '4' : '3'; }, false},
        {"no files", [](Marker& m) { m.files.reset(); }, false},
        {"empty files", [](Marker& m) { m.files->clear(); }, false},
        {"another pack", [](Marker& m) { m.pack = NaturalVoicePack::french; }, false},
        {"a size off by one", [](Marker& m) { m.files->begin()->second += 1; }, false},
        {"other schema and repository", [](Marker& m) { m.schemaVersion = 7; m.repository = "someone/else"; }, true},
    };
    for (const Row& row : rows) {
        // Each row starts from the marker as written, so changes do not add up.
        Marker marker = installed;
        row.change(marker);
        testsupport::writeFile(setUp.folder() / "installed.json", marker.encoded());
        EXPECT_EQ(NaturalVoiceModels::isReady(setUp.request.root, english, setUp.env), row.ready) << row.name;
    }
    // A marker that cannot be decoded means "not installed" and raises no error, so a damaged file
    // can be cured by a new set-up.
    testsupport::writeFile(setUp.folder() / "installed.json", "{\"schemaVersion\": 1}");
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::notInstalled);
}

TEST(NaturalVoiceInstall, TheMarkerIsPrettySortedJSONWithoutEmptyFields) {
    // Revision and files are left unset, and the text below shows that such fields are omitted
    // rather than written as null. The pack and schema version come from the defaults.
    Marker marker;
    marker.repository = "kyutai/pocket-tts";
    marker.installedAt = dateFromUnixSeconds(0);
    EXPECT_EQ(marker.encoded(),
              "{\n  \"installedAt\": \"1970-01-01T00:00:00Z\",\n  \"pack\": \"english\",\n  \"repository\": "
              "\"kyutai/pocket-tts\",\n  \"schemaVersion\": 1\n}");
    EXPECT_EQ(Marker::decode(marker.encoded()), marker);
    // Unknown keys such as "extra" are skipped when reading.
    EXPECT_EQ(Marker::decode(R"({"schemaVersion": 1, "pack": "french", "repository": "r", "installedAt":
        "2026-01-02T03:04:05Z", "revision": "abc", "files": {"a": 3}, "extra": true})")
                  .files,
              (std::map<std::string, std::int64_t>{{"a", 3}}));
    // Three of these lack a required field: the schema version, the repository and the date. The
    // other names a pack that does not exist.
    for (const char* broken : {R"({"pack": "english", "repository": "r", "installedAt": "2026-01-02T03:04:05Z"})",
                               R"({"schemaVersion": 1, "pack": "german", "repository": "r", "installedAt": "2026-01-02T03:04:05Z"})",
                               R"({"schemaVersion": 1, "pack": "english", "installedAt": "2026-01-02T03:04:05Z"})",
                               R"({"schemaVersion": 1, "pack": "english", "repository": "r"})"}) {
        EXPECT_NE(thrownMessage([&] { Marker::decode(broken); }), "no error") << broken;
    }
}

TEST(NaturalVoiceInstall, LocksHeldByAnotherProcess) {
    ScriptedSetUp setUp;
    // The folder has to exist before another process can create and hold a lock file in it.
    fs::create_directories(setUp.request.root);
    {
        const testsupport::LockHolderProcess other(NaturalVoiceModels::rootLockFile(setUp.request.root));
        EXPECT_EQ(setUp.attempt(), NaturalVoiceModels::otherInstallMessage);
        // The set-up does not give up at once: it waits 19 times before it reports the other
        // install.
        EXPECT_EQ(setUp.sleeps, 19);
        // No operation may run before the lock is held, since it would write into folders the
        // other process is using.
        EXPECT_TRUE(setUp.calls.empty());
    }
    setUp.install();
    {
        const testsupport::LockHolderProcess other(NaturalVoiceModels::packLockFile(setUp.request.root, english));
        // A held pack lock outweighs a valid marker: the status is "downloading" and the pack is
        // not listed, although it is complete on disk.
        EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::downloading);
        EXPECT_TRUE(NaturalVoiceModels::installedPacks(setUp.request.root, setUp.env).empty());
        // install() does not reset this counter, and it still holds the 19 from above.
        setUp.sleeps = 0;
        EXPECT_EQ(setUp.attempt(),
                  "The English natural voices are being installed by another process; wait for it to finish, then "
                  "try again.");
        EXPECT_EQ(setUp.sleeps, 19);
        // Removal needs the same pack lock, so it cannot delete files under a running install.
        EXPECT_EQ(thrownMessage([&] { NaturalVoiceModels::remove(setUp.request.root, english, setUp.env, setUp.request.sleep); }),
                  NaturalVoiceModels::busyMessage(english));
    }
    // Once the lock is free the pack counts as installed again, so the refused set-up and removal
    // have changed nothing.
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::installed);

    // A lock file that cannot be opened for writing.
    ScriptedSetUp unopenable;
    // A folder in place of the lock file cannot be opened for writing, whatever the permissions or
    // the user.
    fs::create_directories(NaturalVoiceModels::packLockFile(unopenable.request.root, english));
    EXPECT_EQ(unopenable.attempt(), "Cannot open the natural voices' install lock.");
    // A set-up reports the unusable lock, but asking for the status does not throw.
    EXPECT_EQ(NaturalVoiceModels::status(unopenable.request.root, english, unopenable.env),
              DeepModelStatus::notInstalled);
}

TEST(NaturalVoiceInstall, RemoveDeletesPackAndStagingUnderThePackLock) {
    ScriptedSetUp setUp;
    setUp.install();
    fs::create_directories(setUp.staging());
    NaturalVoiceModels::remove(setUp.request.root, english, setUp.env);
    EXPECT_FALSE(testsupport::entryExists(setUp.folder()));
    EXPECT_FALSE(testsupport::entryExists(setUp.staging()));
    EXPECT_EQ(NaturalVoiceModels::status(setUp.request.root, english, setUp.env), DeepModelStatus::notInstalled);
    // Removing a pack that is not there is no error.
    NaturalVoiceModels::remove(setUp.request.root, english, setUp.env);

    // A file that cannot be deleted: the failure is thrown, the lock given back.
    setUp.install();
    // Fails each of the steps 0 to 999, so the test need not know which one is the deletion.
    std::set<int> every;
    for (int step = 0; step < 1000; ++step) every.insert(step);
    FaultPlan failing(every);
    // The hooks keep a pointer to the plan, which therefore has to outlive this environment.
    const SystemEnv stuck = testsupport::envWithHooks(FileHooks{.faultPlan = &failing});
    EXPECT_TRUE(thrownMessage([&] { NaturalVoiceModels::remove(setUp.request.root, english, stuck); })
                    .starts_with("Cannot delete "));
    // Works only if the failed removal released the lock; otherwise this call would throw.
    NaturalVoiceModels::remove(setUp.request.root, english, setUp.env);
    EXPECT_FALSE(testsupport::entryExists(setUp.folder()));
}

TEST(NaturalVoiceInstall, MovesNeverReplaceWhatIsThere) {
    testsupport::TemporaryFolder root;
    fs::create_directory(root / "from");
    // The target is an empty folder on purpose: a plain rename() would replace it without an
    // error, so the refusal must come from the exclusive form.
    fs::create_directory(root / "to");
    const SystemEnv host;
    EXPECT_EQ(thrownMessage([&] { NaturalVoiceModels::move(root / "from", root / "to", "into", host); }),
              "Cannot move the natural voices into " + (root / "to").string() + ": File exists.");

    // Without exclusive renames: a look, then a plain rename.
    SystemEnv plain;
    // Answers a rename with flags as a file system without support for them does, with EINVAL, and
    // passes plain renames on. The capture takes the real function from a fresh environment.
    plain.files.rename = [inner = SystemEnv{}.files.rename](int a, const char* from, int b, const char* to,
                                                              unsigned flags) {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return inner(a, from, b, to, flags);
    };
    // The wording differs from the system's "File exists" because here the target was found by
    // looking, before any rename. The direction, "into" or "back to", is the caller's.
    EXPECT_EQ(thrownMessage([&] { NaturalVoiceModels::move(root / "from", root / "to", "back to", plain); }),
              "Cannot move the natural voices back to " + (root / "to").string() + ": it already exists.");
    // With the target free, the same fallback does move the folder.
    NaturalVoiceModels::move(root / "from", root / "elsewhere", "into", plain);
    EXPECT_TRUE(testsupport::entryExists(root / "elsewhere"));
    EXPECT_FALSE(testsupport::entryExists(root / "from"));
}

TEST(NaturalVoiceInstall, TheModelsRootAndTheLines) {
    struct Row {
        Environment environment;
        fs::path root;
    };
    // AUREN_POCKET_MODELS_DIR names the root itself, with "~" standing for HOME; under
    // AUREN_SUPPORT_DIR the root is the subfolder Models/pocket-tts.
    const std::vector<Row> rows{
        {{{"HOME", "/home/someone"}, {"AUREN_POCKET_MODELS_DIR", "~/voices"}}, "/home/someone/voices"},
        {{{"HOME", "/home/someone"}, {"AUREN_POCKET_MODELS_DIR", "/srv/voices"}}, "/srv/voices"},
        {{{"HOME", "/home/someone"}, {"AUREN_POCKET_MODELS_DIR", ""}, {"AUREN_SUPPORT_DIR", "/support"}},
         "/support/Models/pocket-tts"},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalVoiceModels::root(row.environment), row.root);
    EXPECT_EQ(NaturalVoiceModels::directory("/r", NaturalVoicePack::french), fs::path("/r/french"));
    // Staging lies beside the pack under the same root, so putting a finished download in place is
    // a rename, not a copy.
    EXPECT_EQ(NaturalVoiceModels::stagingDirectory("/r", english), fs::path("/r/english.download"));
    // Each pack has a lock file of its own, kept in the root and not in the pack folder, so it can
    // be held while that folder is moved or deleted.
    EXPECT_EQ(NaturalVoiceModels::packLockFile("/r", NaturalVoicePack::french), fs::path("/r/.french.install.lock"));
    EXPECT_EQ(NaturalVoiceModels::readyMessage(NaturalVoicePack::french),
              "Ready: natural voices (French, Kyutai Pocket TTS).");
    EXPECT_EQ(NaturalVoiceModels::downloadingLine(NaturalVoicePack::french, false),
              "Downloading natural voices (French, about 1.9 GB)…");
}

}  // namespace NaturalVoiceInstallTests
}  // namespace auren
