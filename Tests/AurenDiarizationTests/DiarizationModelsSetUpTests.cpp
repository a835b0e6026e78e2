#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/ModelTreeDigest.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "DiarizationTestSupport.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace auren {
namespace DiarizationModelsSetUpTests {

using namespace auren::testsupport;

const std::string label = std::string(DiarizationModels::repository) + "@3533c8cf8e36, about 33 MB";

// A models folder, the test tree and what a set-up reported.
struct SetUpHarness {
    TemporaryFolder folder;
    SpeakerModelTree tree;
    std::vector<std::string> notices;
    std::vector<double> progress;
    std::vector<fs::path> checked;
    std::optional<std::string> checkFailure;

    fs::path models() const { return folder / "Models"; }
    fs::path directory() const { return models() / "speaker-diarization@000000000000"; }

    DiarizationModels::LoadCheck check() {
        return [this](const fs::path& path, std::stop_token) {
            checked.push_back(path);
            if (checkFailure) throw std::runtime_error(*checkFailure);
        };
    }

    void setUp(bool force, const DiarizationModels::Download& download, std::vector<PinnedFile> pins = {},
               std::stop_token token = {}) {
        if (pins.empty()) pins = tree.pins();
        DiarizationModels::setUp({
            .directory = directory(),
            .pinned = pins,
            .force = force,
            .download = download,
            .check = check(),
            .notice = [this](const std::string& text) { notices.push_back(text); },
            .progress = [this](double value) { progress.push_back(value); },
            .token = token,
            .env = testEnv(),
        });
    }

    std::vector<std::string> modelsEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(models())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(DiarizationModelsSetUp, AFreshInstallReportsProgressInItsThreeStepsAndLeavesOnlyTheInstallAndTheLock) {
    SetUpHarness harness;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    harness.setUp(false, harness.tree.download({0.5, 1.0, 2.0, nan, -1.0}));
    EXPECT_EQ(harness.notices, (std::vector<std::string>{"Downloading speaker models (" + label + ")…"}));
    EXPECT_EQ(harness.progress, (std::vector<double>{0.425, 0.85, 0.85, 0.0, 0.0, 0.9, 1.0}));
    EXPECT_EQ(DiarizationModels::status(harness.directory(), harness.tree.pins(), testEnv()),
              ModelInstallStatus::verified());
    ASSERT_EQ(harness.checked.size(), 1u);
    EXPECT_NE(harness.checked[0], harness.directory());  // the staging copy was loaded before publishing
    EXPECT_EQ(harness.modelsEntries(),
              (std::vector<std::string>{".speaker-diarization@000000000000.install.lock", "speaker-diarization@000000000000"}));
    EXPECT_EQ(permissionsOf(harness.models() / ".speaker-diarization@000000000000.install.lock"), 0600u);
}

TEST(DiarizationModelsSetUp, WhatAnInstallFindsDecidesItsNoticeAndWhetherItDownloads) {
    struct Case {
        const char* name;
        std::function<void(SetUpHarness&)> prepare;
        bool force;
        std::vector<std::string> notices;
        bool downloads;
    };
    const std::vector<Case> cases{
        {"verified and loads", [](SetUpHarness& h) { h.tree.plant(h.directory()); }, false,
         {"Speaker models are already installed, verified, and load on this computer."}, false},
        {"verified but fails to load",
         [](SetUpHarness& h) {
             h.tree.plant(h.directory());
             h.checkFailure = "bad weights";
         },
         false,
         {"The installed speaker models could not be loaded (bad weights); downloading them again (" + label + ")…"},
         true},
        {"damaged",
         [](SetUpHarness& h) {
             h.tree.plant(h.directory(), std::nullopt);
         },
         false, {"The installed speaker models are damaged (1 file); downloading them again (" + label + ")…"}, true},
        {"verified and forced", [](SetUpHarness& h) { h.tree.plant(h.directory()); }, true,
         {"Downloading the speaker models again (" + label + ")…"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpHarness harness;
        c.prepare(harness);
        bool downloaded = false;
        const auto tree = harness.tree;
        const auto download = [&](const fs::path& destination, const DiarizationModels::Progress&, std::stop_token) {
            downloaded = true;
            if (harness.checkFailure) harness.checkFailure.reset();
            tree.plant(destination);
        };
        harness.setUp(c.force, download);
        EXPECT_EQ(harness.notices, c.notices);
        EXPECT_EQ(downloaded, c.downloads);
        EXPECT_EQ(DiarizationModels::status(harness.directory(), harness.tree.pins(), testEnv()),
                  ModelInstallStatus::verified());
    }
}

TEST(DiarizationModelsSetUp, AForcedSetUpSwapsTheNewTreeInAndDeletesTheOld) {
    SetUpHarness harness;
    harness.tree.plant(harness.directory());
    writeFile(DiarizationModels::repoFolder(harness.directory()) / "old-only", "old");
    harness.setUp(true, harness.tree.download());
    EXPECT_FALSE(fs::exists(DiarizationModels::repoFolder(harness.directory()) / "old-only"));
    EXPECT_EQ(harness.modelsEntries(),
              (std::vector<std::string>{".speaker-diarization@000000000000.install.lock", "speaker-diarization@000000000000"}));
}

TEST(DiarizationModelsSetUp, FailuresOfTheDownloadedCopyAreReportedAndLeaveThePreviousInstall) {
    struct Case {
        const char* name;
        std::function<void(const SpeakerModelTree&, const fs::path&)> download;
        std::optional<std::string> checkFailure;
        std::string sentence;
    };
    const std::string hint = "Check the network connection, then run murmel setup --speakers again.";
    const std::vector<Case> cases{
        {"nothing downloaded", [](const SpeakerModelTree&, const fs::path&) {}, std::nullopt,
         "The speaker-model download produced no files. " + hint},
        {"one file changed",
         [](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             writeFile(DiarizationModels::repoFolder(d) / "config.json", "[]");
         },
         std::nullopt,
         "The downloaded speaker models failed verification: 1 file differs from the pinned list. Run murmel setup "
         "--speakers again; if it keeps failing, the download source has changed."},
        {"two files changed",
         [](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d, std::nullopt);
             writeFile(DiarizationModels::repoFolder(d) / "config.json", "[]");
         },
         std::nullopt,
         "The downloaded speaker models failed verification: 2 files differ from the pinned list. Run murmel setup "
         "--speakers again; if it keeps failing, the download source has changed."},
        {"the download fails",
         [](const SpeakerModelTree&, const fs::path&) { throw std::runtime_error("host unreachable"); }, std::nullopt,
         "Could not download the speaker models (host unreachable). " + hint},
        {"the load check fails", [](const SpeakerModelTree& t, const fs::path& d) { t.plant(d); }, "no engine",
         "The speaker models are verified but could not be loaded on this computer (no engine)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpHarness harness;
        harness.tree.plant(harness.directory(), std::nullopt);  // a damaged earlier install
        const auto tree = harness.tree;
        harness.checkFailure = c.checkFailure;
        const auto download = [&](const fs::path& d, const DiarizationModels::Progress&, std::stop_token) {
            c.download(tree, d);
        };
        EXPECT_EQ(thrownMessage([&] { harness.setUp(false, download); }), c.sentence);
        EXPECT_EQ(DiarizationModels::status(harness.directory(), harness.tree.pins(), testEnv()),
                  ModelInstallStatus::corrupt({std::string(DiarizationModels::revisionMarkerName)}));
        // No staging folder or lock file left: only the earlier install.
        EXPECT_EQ(harness.modelsEntries(), std::vector<std::string>{harness.directory().filename().string()});
    }
}

TEST(DiarizationModelsSetUp, AStopDuringTheDownloadIsACancellationAndPublishesNothing) {
    SetUpHarness harness;
    std::stop_source stop;
    const auto tree = harness.tree;
    const auto download = [&](const fs::path& d, const DiarizationModels::Progress&, std::stop_token) {
        tree.plant(d);
        stop.request_stop();
        throw std::runtime_error("transfer aborted");
    };
    EXPECT_THROW(harness.setUp(false, download, {}, stop.get_token()), CancellationError);
    EXPECT_FALSE(fs::exists(harness.directory()));
}

TEST(DiarizationModelsSetUp, AStagingFolderLeftByAKilledRunIsRemovedByTheNextInstall) {
    SetUpHarness harness;
    const fs::path stale = harness.models() / "speaker-diarization@000000000000.partial-0A1B2C3D-0000-4000-8000-000000000000";
    fs::create_directories(stale / "speaker-diarization");
    writeFile(stale / "speaker-diarization" / "half.bin", "x");
    harness.setUp(false, harness.tree.download());
    EXPECT_FALSE(fs::exists(stale));
}

TEST(DiarizationModelsSetUp, AnEmptyPinnedListEndsWithoutAnnouncingADownload) {
    SetUpHarness harness;
    bool downloaded = false;
    const auto download = [&](const fs::path&, const DiarizationModels::Progress&, std::stop_token) { downloaded = true; };
    const std::string sentence =
        "This build of Murmel has no pinned speaker-model manifest; it cannot install speaker models.";
    EXPECT_EQ(thrownMessage([&] {
                  DiarizationModels::setUp({
                      .directory = harness.directory(),
                      .pinned = {},
                      .force = false,
                      .download = download,
                      .check = harness.check(),
                      .notice = [&](const std::string& text) { harness.notices.push_back(text); },
                      .progress = nullptr,
                      .env = testEnv(),
                  });
              }),
              sentence);
    // No "Downloading speaker models…" first: nothing can be downloaded.
    EXPECT_EQ(harness.notices, std::vector<std::string>{});
    EXPECT_EQ(thrownMessage([&] {
                  DiarizationModels::install({.directory = harness.directory(),
                                              .pinned = {},
                                              .download = download,
                                              .check = harness.check(),
                                              .progress = nullptr,
                                              .env = testEnv()});
              }),
              sentence);
    EXPECT_FALSE(downloaded);
    // The build's own list is not empty (PinnedModelsTests).
}

TEST(DiarizationModelsSetUp, AFolderTheUserHasIsCopiedAndCheckedLikeADownload) {
    SetUpHarness harness;
    const fs::path source = harness.folder / "mine";
    harness.tree.plant(source);
    harness.setUp(false,
                  DiarizationModels::copyFrom(DiarizationModels::repoFolder(source), harness.tree.pins(), testEnv()));
    EXPECT_EQ(DiarizationModels::status(harness.directory(), harness.tree.pins(), testEnv()),
              ModelInstallStatus::verified());
    EXPECT_TRUE(fs::exists(DiarizationModels::repoFolder(source) / "config.json"));  // the user's copy stays

    SetUpHarness changed;
    const fs::path other = changed.folder / "mine";
    changed.tree.plant(other);
    writeFile(DiarizationModels::repoFolder(other) / "config.json", "[]");
    EXPECT_EQ(thrownMessage([&] {
                  changed.setUp(false, DiarizationModels::copyFrom(DiarizationModels::repoFolder(other),
                                                                   changed.tree.pins(), testEnv()));
              }),
              "The downloaded speaker models failed verification: 1 file differs from the pinned list. Run murmel "
              "setup --speakers again; if it keeps failing, the download source has changed.");
}

TEST(DiarizationModelsSetUp, ThePinnedFilesAreFetchedFromTheHubAndAChangedOneIsCaught) {
    struct Case {
        const char* name;
        std::string configBody;  // what the hub serves for config.json
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"as pinned", "{}", "no error"},
        {"one file changed", "[]",
         "The downloaded speaker models failed verification: 1 file differs from the pinned list. Run murmel setup "
         "--speakers again; if it keeps failing, the download source has changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpHarness harness;
        LoopbackHTTPServer server;
        for (const auto& [path, body] : harness.tree.files) {
            LoopbackHTTPServer::Route route;
            route.body = path == "config.json" ? c.configBody : body;
            server.serve("/" + std::string(DiarizationModels::repository) + "/resolve/" +
                             std::string(DiarizationModels::revision) + "/" + path,
                         route);
        }
        const auto fetched = DiarizationModels::engineDownload(server.base(), CurlFetch{}.fetch(), harness.tree.pins(),
                                                               testEnv());
        // The engine's converter writes the marker after the fetch.
        const auto download = [&](const fs::path& d, const DiarizationModels::Progress& p, std::stop_token token) {
            fetched(d, p, token);
            writeFile(DiarizationModels::repoFolder(d) / std::string(DiarizationModels::revisionMarkerName),
                      std::string(DiarizationModels::revision));
        };
        EXPECT_EQ(thrownMessage([&] { harness.setUp(false, download); }), c.outcome);
        EXPECT_EQ(server.requests().size(), 3u);
        ASSERT_FALSE(harness.progress.empty());
        const auto downloadEnd = std::find_if(harness.progress.begin(), harness.progress.end(),
                                              [](double value) { return value > 0.85; });
        EXPECT_TRUE(std::is_sorted(harness.progress.begin(), downloadEnd));
        EXPECT_DOUBLE_EQ(*std::prev(downloadEnd), 0.85);
    }
}

TEST(DiarizationModelsSetUp, AStopDuringTheLoadCheckPublishesNothing) {
    SetUpHarness harness;
    std::stop_source stop;
    const auto check = [&](const fs::path&, std::stop_token) { stop.request_stop(); };
    EXPECT_THROW(DiarizationModels::install({.directory = harness.directory(),
                                             .pinned = harness.tree.pins(),
                                             .download = harness.tree.download(),
                                             .check = check,
                                             .progress = nullptr,
                                             .token = stop.get_token(),
                                             .env = testEnv()}),
                 CancellationError);
    EXPECT_FALSE(fs::exists(harness.directory()));
    EXPECT_EQ(harness.modelsEntries(), std::vector<std::string>{});  // not even the lock file
}

TEST(DiarizationModelsSetUp, ARecordedManifestListsTheDownloadAndLeavesNothingBehind) {
    SetUpHarness harness;
    harness.tree.plant(harness.directory());
    const auto before = ModelTreeDigest::manifest(DiarizationModels::repoFolder(harness.directory()),
                                                  DiarizationModels::revisionMarkerName, testEnv());
    std::vector<double> progress;
    const auto files = DiarizationModels::recordManifest(harness.directory(), harness.tree.download({1.0}),
                                                         [&](double value) { progress.push_back(value); }, testEnv());
    EXPECT_EQ(files, harness.tree.pins());
    EXPECT_EQ(files, before);
    EXPECT_EQ(progress, (std::vector<double>{0.95, 1.0}));
    std::vector<std::string> lines;
    for (const auto& file : files) lines.push_back(DiarizationModels::manifestLine(file));
    EXPECT_EQ(lines[1], "config.json\t2\t" + diarizationSHA256("{}"));
    EXPECT_EQ(DiarizationModels::manifestSummary(files),
              "3 files; tree digest " + ModelTreeDigest::digest(harness.tree.pins()) + ".");
    EXPECT_EQ(harness.modelsEntries().size(), 2u);

    const auto otherRevision = [&](const fs::path& d, const DiarizationModels::Progress&, std::stop_token) {
        harness.tree.plant(d, "feedface");
    };
    EXPECT_EQ(thrownMessage(
                  [&] { DiarizationModels::recordManifest(harness.directory(), otherRevision, nullptr, testEnv()); }),
              "The downloaded speaker models are not revision " + std::string(DiarizationModels::revision) + ".");
    const auto withLink = [&](const fs::path& d, const DiarizationModels::Progress&, std::stop_token) {
        harness.tree.plant(d);
        fs::create_symlink("config.json", DiarizationModels::repoFolder(d) / "alias.json");
    };
    EXPECT_EQ(thrownMessage(
                  [&] { DiarizationModels::recordManifest(harness.directory(), withLink, nullptr, testEnv()); }),
              "The model folder contains alias.json, which is not a regular file.");
}

}  // namespace DiarizationModelsSetUpTests
}  // namespace auren
