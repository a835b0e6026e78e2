/*
 * Runs the whole model set-up and checks both what it reports and what it leaves on disk. The
 * model is brought into a staging folder by download or copy, compared with its pin, test-loaded
 * there, and only then published as the final folder. Most tests break one of these steps and
 * check that nothing is published or that an earlier install survives, and some then run again to
 * show the recovery.
 */
#include <gtest/gtest.h>

#include "AurenCore/Base/CancellationError.hpp"
#include "WhisperModelsFixture.hpp"

namespace auren {
namespace WhisperModelsSetUpTests {

using namespace auren::testsupport;

const std::string downloading =
    "Downloading the deep transcription model (Whisper large-v3 turbo, about 1.6 GB)…";
const std::string resuming = "Resuming the deep transcription model download (Whisper large-v3 turbo, about 1.6 GB)…";
const std::string checking =
    "Checking that the model loads on this computer (the first load can take a few minutes)…";
const std::string damaged =
    "The downloaded deep transcription model is damaged and was deleted. Run murmel setup --whisper again.";

TEST(WhisperModelsSetUp, DownloadsChecksLoadsMarksAndPublishes) {
    WhisperModelsFixture f;
    f.setUp();
    EXPECT_EQ(f.notices, (std::vector<std::string>{downloading, checking}));
    // The indexes below subtract up to 3 from an unsigned size, which would wrap around if fewer
    // values had been reported.
    ASSERT_GE(f.progress.size(), 3u);
    // The download and its check fill the range up to 0.9; the last two values, 0.97 and 1.0,
    // belong to the steps after it.
    for (std::size_t i = 0; i + 2 < f.progress.size(); ++i) EXPECT_LE(f.progress[i], 0.9);
    EXPECT_EQ(f.progress[f.progress.size() - 3], 0.9);
    EXPECT_EQ(f.progress[f.progress.size() - 2], 0.97);
    EXPECT_EQ(f.progress.back(), 1.0);
    // The path is the staged one, which shows that the load check comes before publishing.
    EXPECT_EQ(f.loaded, std::vector<fs::path>{f.stagedFile()});
    EXPECT_TRUE(f.installed());
    EXPECT_EQ(readFile(f.installedFile()), f.body);
    EXPECT_EQ(AurenJSON::decode<WhisperModels::Marker>(readFile(f.final() / "installed.json")),
              (WhisperModels::Marker{1, "test-model", "ggerganov/whisper.cpp", dateFromUnixSeconds(1700000000)}));
    // A finished install leaves the model alone, no lock file.
    EXPECT_EQ(namesIn(f.root()), (std::vector<std::string>{"test-model"}));
    EXPECT_EQ(permissionsOf(f.root()), 0700u);
    EXPECT_FALSE(WhisperModels::lockIsHeld(f.root(), f.model, testsupport::testEnv()));
}

TEST(WhisperModelsSetUp, ACutDownloadResumesWithARangeFromWhatArrived) {
    WhisperModelsFixture f;
    // The connection ends after 100000 of the 300000 bytes. Range offsets count from zero, so the
    // next run asks for "bytes=100000-", the first byte that is not yet on disk.
    f.serve(f.body, {.cutAfter = 100000});
    const std::string message = thrownMessage([&] { f.setUp(); });
    EXPECT_TRUE(message.starts_with("Could not download the deep transcription model (")) << message;
    EXPECT_TRUE(message.ends_with("; what was downloaded so far (100000 bytes) is kept. Check the network "
                                  "connection, then run murmel setup --whisper again to resume."))
        << message;
    EXPECT_FALSE(entryExists(f.final()));
    EXPECT_EQ(readFile(f.stagedFile()), f.body.substr(0, 100000));

    f.notices.clear();
    f.serve(f.body);
    f.setUp();
    EXPECT_EQ(f.notices, (std::vector<std::string>{resuming, checking}));
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("range"), std::nullopt);
    EXPECT_EQ(requests[1].header("range"), "bytes=100000-");
    EXPECT_EQ(requests[1].path, WhisperModelsFixture::hubPath);
    EXPECT_TRUE(f.installed());
}

TEST(WhisperModelsSetUp, OneChangedByteIsDamageAndNothingIsPublished) {
    WhisperModelsFixture f;
    std::string changed = f.body;
    // Flipping one bit keeps the size right, so only the digest can reveal the damage.
    changed[4321] ^= 0x20;
    f.serve(changed);
    EXPECT_EQ(thrownMessage([&] { f.setUp(); }), damaged);
    EXPECT_FALSE(entryExists(f.final()));
    EXPECT_FALSE(entryExists(f.stagedFile()));
    // The digest is checked before the load, so damaged bytes never reach the load check.
    EXPECT_TRUE(f.loaded.empty());

    // The next run downloads from the start and installs.
    f.serve(f.body);
    f.setUp();
    EXPECT_EQ(f.server.requests().back().header("range"), std::nullopt);
    EXPECT_TRUE(f.installed());
}

TEST(WhisperModelsSetUp, AForcedRunExchangesTheInstalledFolderAndDeletesTheOldOne) {
    WhisperModelsFixture f;
    f.plantInstalled(f.model);
    // Present only in the old folder: if the new model were written into that folder instead of
    // replacing it, this file would still be there afterwards.
    writeFile(f.final() / "only-in-the-old-copy", "old");
    fs::create_directories(f.staging());
    // A forced run does not build on earlier staging content, so the notice below says downloading
    // and not resuming.
    writeFile(f.staging() / "leftover", "x");
    f.setUp(true);
    EXPECT_EQ(f.notices, (std::vector<std::string>{downloading, checking}));
    EXPECT_TRUE(f.installed());
    EXPECT_FALSE(entryExists(f.final() / "only-in-the-old-copy"));
    EXPECT_FALSE(entryExists(f.staging()));
    EXPECT_EQ(f.server.requests().size(), 1u);
}

TEST(WhisperModelsSetUp, AStaleMarkerInTheStagingFolderIsRemovedBeforeTheDownload) {
    WhisperModelsFixture f;
    fs::create_directories(f.staging());
    const WhisperModels::Marker stale{1, f.model, "ggerganov/whisper.cpp", dateFromUnixSeconds(1600000000)};
    writeFile(f.staging() / "installed.json", AurenJSON::encode(nlohmann::json(stale), true));
    // The failing request ends the run after the clean-up but before publishing, so the staging
    // folder is still there to be looked at.
    f.serve(f.body, {.status = 404});
    EXPECT_THROW(f.setUp(), AurenError);
    // The folder held only the marker and no model bytes, yet its presence is enough for the
    // resuming notice.
    EXPECT_EQ(f.notices, std::vector<std::string>{resuming});
    EXPECT_FALSE(entryExists(f.staging() / "installed.json"));
    EXPECT_FALSE(WhisperModels::isInstalled(f.staging(), f.model, f.pin(), testsupport::testEnv()));
}

TEST(WhisperModelsSetUp, AnEmptyPinIsRefusedBeforeAnyRequestOrFolder) {
    WhisperModelsFixture f;
    auto dependencies = f.dependencies();
    // Name and size stay valid; a missing digest alone makes the pin unusable, and the refusal
    // comes before even the root folder is created.
    dependencies.pin.sha256.clear();
    const std::string message = thrownMessage([&] { f.setUpWith(dependencies); });
    EXPECT_TRUE(message.starts_with("This build of Murmel has no usable pin for ggml-large-v3-turbo.bin")) << message;
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_FALSE(entryExists(f.root()));
}

TEST(WhisperModelsSetUp, AModelThatDoesNotLoadIsNotPublished) {
    WhisperModelsFixture f;
    f.loadFailure = "no special tokens";
    EXPECT_EQ(thrownMessage([&] { f.setUp(); }),
              "The deep transcription model was downloaded but could not be loaded on this computer (no special "
              "tokens). Run murmel setup --whisper --force to download it again.");
    EXPECT_FALSE(entryExists(f.final()));
    // The bytes matched their pin, so the staged file is kept whole although the load failed. The
    // lock is released all the same.
    EXPECT_EQ(readFile(f.stagedFile()), f.body);
    EXPECT_FALSE(WhisperModels::lockIsHeld(f.root(), f.model, testsupport::testEnv()));
}

TEST(WhisperModelsSetUp, AStopDuringTheLoadCheckStaysACancellation) {
    WhisperModelsFixture f;
    std::stop_source stop;
    f.loadFailure = "interrupted";
    // The stop is requested just before the load check throws its error. The set-up therefore sees
    // both, and must report the cancellation and not a model that fails to load.
    f.duringLoad = [&] { stop.request_stop(); };
    EXPECT_THROW(f.setUp(false, std::nullopt, stop.get_token()), CancellationError);
    EXPECT_FALSE(entryExists(f.final()));
}

TEST(WhisperModelsSetUp, AUsersFileIsCopiedCheckedAndPublishedWithoutTheNetwork) {
    WhisperModelsFixture f;
    writeFile(f.folder / "mine.bin", f.body);
    f.setUp(false, f.folder / "mine.bin");
    EXPECT_EQ(f.notices, (std::vector<std::string>{"Copying mine.bin…", checking}));
    EXPECT_TRUE(f.installed());
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_EQ(readFile(f.folder / "mine.bin"), f.body);
}

TEST(WhisperModelsSetUp, AUsersFileThatIsNotTheModelIsRefused) {
    WhisperModelsFixture f;
    std::string changed = f.body;
    changed[10] ^= 1;
    writeFile(f.folder / "changed.bin", changed);
    // One byte short, 299999 instead of 300000, so this file fails on size, while changed.bin has
    // the right size and fails only on its digest.
    writeFile(f.folder / "short.bin", f.body.substr(1));
    // With an install in place and force set, a refused source must still leave the working copy
    // untouched.
    f.plantInstalled(f.model);
    EXPECT_EQ(thrownMessage([&] { f.setUp(true, f.folder / "short.bin"); }),
              "That file is not ggml-large-v3-turbo.bin as published (its size differs).");
    EXPECT_EQ(thrownMessage([&] { f.setUp(true, f.folder / "changed.bin"); }),
              "That file is not ggml-large-v3-turbo.bin as published (its SHA-256 differs), so it was not used.");
    // The copy is made beside the staged file under this temporary name, and a refusal must not
    // leave it behind.
    EXPECT_FALSE(entryExists(fs::path(f.stagedFile().string() + ".copy")));
    EXPECT_TRUE(f.installed());
    EXPECT_EQ(readFile(f.installedFile()), f.body);
}

TEST(WhisperModelsSetUp, TheModelsOwnFilesAreRefusedAsSources) {
    WhisperModelsFixture f;
    f.plantInstalled(f.model);
    fs::create_directories(f.stagedFile().parent_path());
    writeFile(f.stagedFile(), f.body.substr(0, 1000));
    fs::create_symlink(f.installedFile(), f.folder / "link.bin");
    // A hard link has its own path and does not point back to the staged file, so comparing paths,
    // even resolved ones, would miss it; the files themselves must be compared.
    fs::create_hard_link(f.stagedFile(), f.folder / "hard.bin");
    const std::string refused =
        "That file is one of the deep transcription model's own files; give a copy kept elsewhere.";
    for (const fs::path& source : {f.installedFile(), f.folder / "link.bin", f.stagedFile(), f.folder / "hard.bin"}) {
        EXPECT_EQ(thrownMessage([&] { f.setUp(true, source); }), refused) << source;
    }
    // The refusal comes before anything is changed: the 1000 bytes of the partial download and the
    // installed model are both still as they were planted.
    EXPECT_EQ(readFile(f.stagedFile()), f.body.substr(0, 1000));
    EXPECT_EQ(readFile(f.installedFile()), f.body);
}

}  // namespace WhisperModelsSetUpTests
}  // namespace auren
