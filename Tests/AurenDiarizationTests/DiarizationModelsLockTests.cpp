#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenDiarization/DiarizationModels.hpp"
#include "DiarizationTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"

namespace auren {
namespace DiarizationModelsLockTests {

using namespace auren::testsupport;

// Installs into one models folder exclude each other across processes; the
// lock is tried once, so a second set-up fails at once.
TEST(DiarizationModelsLock, AnotherProcessHoldingTheLockFailsAtOnceAfterTheNotice) {
    TemporaryFolder folder;
    const fs::path models = folder / "Models";
    const fs::path directory = models / "speaker-diarization@000000000000";
    fs::create_directories(models);
    const LockHolderProcess holder(models / ".speaker-diarization@000000000000.install.lock");
    const SpeakerModelTree tree;
    bool downloaded = false;
    const auto download = [&](const fs::path&, const DiarizationModels::Progress&, std::stop_token) {
        downloaded = true;
    };
    const auto check = [](const fs::path&, std::stop_token) {};
    std::vector<std::string> notices;
    EXPECT_EQ(thrownMessage([&] {
                  DiarizationModels::setUp({
                      .directory = directory,
                      .pinned = tree.pins(),
                      .force = false,
                      .download = download,
                      .check = check,
                      .notice = [&](const std::string& text) { notices.push_back(text); },
                      .progress = nullptr,
                      .env = testsupport::testEnv(),
                  });
              }),
              "Speaker models are being installed by another murmel setup --speakers; wait for it to finish, then "
              "try again.");
    EXPECT_EQ(notices, (std::vector<std::string>{"Downloading speaker models (" + std::string(DiarizationModels::repository) +
                                                 "@3533c8cf8e36, about 33 MB)…"}));
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(thrownMessage([&] {
                  DiarizationModels::recordManifest(directory, download, nullptr, testsupport::testEnv());
              }),
              "Speaker models are being installed by another murmel setup --speakers; wait for it to finish, then "
              "try again.");
    EXPECT_FALSE(downloaded);
}

}  // namespace DiarizationModelsLockTests
}  // namespace auren
