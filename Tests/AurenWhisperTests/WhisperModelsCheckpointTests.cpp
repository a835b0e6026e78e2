#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Support/TinyWhisperCheckpoint.hpp"
#include "WhisperModelsFixture.hpp"

// The Whisper model's install where the hub refuses the ready file and
// serves the model's transformers checkpoint instead, and the install of a
// checkpoint folder the user has; the checkpoint is a small one written here.

namespace auren {
namespace WhisperModelsCheckpointTests {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr const char* checkpointRepository = "test/whisper-small-one";

// The fixture's hub refusing the ready file and serving `files` (name →
// bytes) as the checkpoint at revision "c1", pinned by what it serves
// unless `pinned` says otherwise.
struct CheckpointHub {
    WhisperModelsFixture fixture;
    std::map<std::string, std::string> files;

    CheckpointHub() {
        const fs::path written = fixture.folder / "written";
        TinyWhisperCheckpoint().write(written);
        for (const char* name : {"model.safetensors", "config.json", "vocab.json"}) files[name] = readFile(written / name);
        files["preprocessor_config.json"] = "{}";
        fixture.serve("refused", {.status = 403});
    }

    void serve(const std::map<std::string, std::string>& served) {
        for (const auto& [name, bytes] : served) {
            fixture.server.serve(std::string("/") + checkpointRepository + "/resolve/c1/" + name, {.body = bytes});
        }
    }

    WhisperModelsDependencies dependencies() {
        WhisperModelsDependencies dependencies = fixture.dependencies();
        const auto pin = [&](const std::string& name) {
            return PinnedFile{name, static_cast<std::int64_t>(files.at(name).size()),
                              WhisperModelsFixture::sha256Of(files.at(name)), ""};
        };
        dependencies.checkpoint = WhisperCheckpointPins{checkpointRepository, "c1", pin("model.safetensors"),
                                                        pin("config.json"), pin("vocab.json"),
                                                        pin("preprocessor_config.json")};
        return dependencies;
    }

    WhisperModels::Marker marker() const {
        return AurenJSON::decode<WhisperModels::Marker>(readFile(fixture.final() / "installed.json"));
    }
};

TEST(WhisperModelsCheckpoint, ARefusedReadyFileIsMadeFromTheCheckpointAndInstalled) {
    CheckpointHub hub;
    hub.serve(hub.files);
    hub.fixture.setUpWith(hub.dependencies());

    EXPECT_TRUE(hub.fixture.installed());
    ASSERT_EQ(hub.fixture.loaded.size(), 1U);
    EXPECT_EQ(hub.fixture.loaded.front(), hub.fixture.stagedFile());
    const WhisperModels::Marker marker = hub.marker();
    EXPECT_EQ(marker.repository, checkpointRepository);
    EXPECT_EQ(marker.convertedFrom, std::optional<std::string>(std::string(checkpointRepository) + "@c1"));
    EXPECT_EQ(marker.fileSize, std::optional<std::int64_t>(static_cast<std::int64_t>(fs::file_size(hub.fixture.installedFile()))));
    EXPECT_EQ(readFile(hub.fixture.installedFile()).substr(0, 4), "lmgg");
    // Neither the checkpoint nor the staging folder is left.
    EXPECT_FALSE(fs::exists(hub.fixture.staging()));
    EXPECT_FALSE(fs::exists(hub.fixture.final() / "checkpoint"));
    EXPECT_NE(std::find(hub.fixture.notices.begin(), hub.fixture.notices.end(),
                        "The model hub does not serve ggml-large-v3-turbo.bin; downloading the checkpoint " +
                            std::string(checkpointRepository) + " to convert instead…"),
              hub.fixture.notices.end());
    ASSERT_FALSE(hub.fixture.progress.empty());
    EXPECT_TRUE(std::is_sorted(hub.fixture.progress.begin(), hub.fixture.progress.end()));
    EXPECT_DOUBLE_EQ(hub.fixture.progress.back(), 1.0);
}

// A checkpoint file that differs from its pin, or one that does not
// convert, or a model that does not load: nothing is installed and no
// converted file stays; what was fetched whole and checked stays to resume.
TEST(WhisperModelsCheckpoint, AFailureOnTheCheckpointRouteInstallsNothing) {
    const struct {
        std::string what;
        std::string changed;  // config.json served with its first byte changed, or without d_model
        bool pinTheChange;    // pinned as served (the conversion sees it)
        std::optional<std::string> loadFailure;
        std::string message;
    } cases[] = {
        {"a damaged file", "config.json", false, std::nullopt,
         "The downloaded config.json of test/whisper-small-one is damaged and was deleted."},
        {"a checkpoint that does not convert", "config.json", true, std::nullopt,
         "The Whisper checkpoint's config.json gives no usable d_model"},
        {"a model that does not load", "", false, std::string("no tokens"),
         "The model converted from the downloaded checkpoint could not be loaded by whisper.cpp (no tokens)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CheckpointHub hub;
        std::map<std::string, std::string> served = hub.files;
        if (!c.changed.empty() && !c.pinTheChange) served[c.changed][0] = ' ';
        if (!c.changed.empty() && c.pinTheChange) {
            nlohmann::json config = nlohmann::json::parse(served[c.changed]);
            config.erase("d_model");
            served[c.changed] = config.dump();
        }
        if (c.pinTheChange) hub.files = served;
        hub.serve(served);
        hub.fixture.loadFailure = c.loadFailure;
        const std::string message = thrownMessage([&] { hub.fixture.setUpWith(hub.dependencies()); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(hub.fixture.installed());
        EXPECT_FALSE(fs::exists(hub.fixture.stagedFile()));
        EXPECT_FALSE(fs::exists(hub.fixture.lockFile()));
    }
}

TEST(WhisperModelsCheckpoint, AnotherFailureOfTheReadyFileIsNotAnsweredWithTheCheckpoint) {
    CheckpointHub hub;
    hub.serve(hub.files);
    hub.fixture.serve("busy", {.status = 500});
    const std::string message = thrownMessage([&] { hub.fixture.setUpWith(hub.dependencies()); });
    EXPECT_NE(message.find("deep transcription model"), std::string::npos) << message;
    EXPECT_FALSE(hub.fixture.installed());
    EXPECT_TRUE(hub.fixture.server.requests().size() >= 1U);
    for (const auto& request : hub.fixture.server.requests())
        EXPECT_EQ(request.path.find(checkpointRepository), std::string::npos) << request.path;
}

TEST(WhisperModelsCheckpoint, ACheckpointFolderOfTheUsersIsConvertedWhereItLies) {
    WhisperModelsFixture fixture;
    const fs::path folder = fixture.folder / "my-fine-tune";
    TinyWhisperCheckpoint().write(folder);
    WhisperModelsDependencies dependencies = fixture.dependencies();
    dependencies.pin = PinnedFile{"ggml-large-v3-turbo.bin", -1, "", ""};
    WhisperModels::setUp(fixture.root(), fixture.model, false, folder, nullptr, nullptr, dependencies);
    EXPECT_TRUE(WhisperModels::isInstalled(fixture.final(), fixture.model, dependencies.pin, testsupport::testEnv()));
    const auto marker = AurenJSON::decode<WhisperModels::Marker>(readFile(fixture.final() / "installed.json"));
    EXPECT_EQ(marker.convertedFrom, std::optional<std::string>(folder.string()));
    EXPECT_TRUE(fixture.server.requests().empty());
    // The user's folder is left as it was.
    EXPECT_TRUE(fs::exists(folder / "model.safetensors"));
    EXPECT_FALSE(fs::exists(fixture.staging()));
}

}  // namespace WhisperModelsCheckpointTests
}  // namespace auren
