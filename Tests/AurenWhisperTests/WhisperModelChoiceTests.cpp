/*
 * Follows a model choice from its origin to an installed model. An environment map, a remembered
 * record, a catalog entry or a path gives a choice; the choice gives a pin and perhaps a source;
 * both go into the set-up, and the same choice must later recognise what was installed.
 * Environments are passed in as maps and folders are temporary, so the variable set on the machine
 * running the tests plays no part.
 */
#include "AurenWhisper/WhisperModelChoice.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"
#include "WhisperModelsFixture.hpp"

namespace auren {
namespace WhisperModelChoiceTests {

namespace fs = std::filesystem;
using namespace testsupport;

TEST(WhisperModelChoice, TheVariableChoosesTheUsersOwnFileElseTheBuiltInModel) {
    const WhisperModelChoice builtIn = WhisperModelChoice::builtIn();
    struct Case {
        std::string name;
        Environment environment;
        std::string model;
        PinnedFile pin;
        std::optional<fs::path> source;
        std::string loaded;
        std::string displayName;
    };
    // The paths in this table need not exist, because making a choice does not read the file. That
    // is why the user's own file has size -1 and an empty digest here, and why a copy of the
    // published file is known by its name alone. "~" is expanded with the HOME of the same map,
    // and "ggml-tiny.bin" loses its prefix and extension to become "tiny".
    const std::vector<Case> cases{
        {"unset", {{"HOME", "/home/ada"}}, builtIn.model, WhisperModels::pinnedModel(), std::nullopt,
         std::string(DeepTranscriptionModel::name), "Whisper large-v3 turbo"},
        {"empty counts as unset", {{"HOME", "/home/ada"}, {"AUREN_WHISPER_MODEL_FILE", ""}}, builtIn.model,
         WhisperModels::pinnedModel(), std::nullopt, std::string(DeepTranscriptionModel::name),
         "Whisper large-v3 turbo"},
        {"the user's own file, any size until set-up reads it",
         {{"HOME", "/home/ada"}, {"AUREN_WHISPER_MODEL_FILE", "~/models/ggml-tiny.bin"}}, "own-model",
         PinnedFile{"ggml-tiny.bin", -1, "", ""}, fs::path("/home/ada/models/ggml-tiny.bin"), "tiny", "Whisper tiny"},
        {"a copy of the published file keeps its pin",
         {{"HOME", "/home/ada"}, {"AUREN_WHISPER_MODEL_FILE", "/data/ggml-large-v3-turbo.bin"}}, builtIn.model,
         WhisperModels::pinnedModel(), fs::path("/data/ggml-large-v3-turbo.bin"),
         std::string(DeepTranscriptionModel::name), "Whisper large-v3 turbo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WhisperModelChoice choice = WhisperModelChoice::of(c.environment);
        EXPECT_EQ(choice.model, c.model);
        EXPECT_EQ(choice.pin, c.pin);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.loadedModel(), c.loaded);
        EXPECT_EQ(choice.displayName(), c.displayName);
        EXPECT_EQ(DeepTranscriptionModel::engineName(choice.loadedModel()),
                  c.loaded == "tiny" ? "whisper:tiny" : std::string(DeepTranscriptionModel::engine));
    }
    // A relative path is taken against the working folder.
    const WhisperModelChoice relative = WhisperModelChoice::of({{"AUREN_WHISPER_MODEL_FILE", "ggml-base.bin"}});
    // An assertion rather than an expectation, since the next line dereferences the optional.
    ASSERT_TRUE(relative.source);
    EXPECT_EQ(*relative.source, fs::current_path() / "ggml-base.bin");
}

TEST(WhisperModelChoice, SetUpInstallsTheUsersFileUnderItsOwnSizeAndDigest) {
    WhisperModelsFixture f;
    const fs::path file = f.folder / "ggml-tiny.bin";
    writeFile(file, f.body);
    const WhisperModelChoice choice = WhisperModelChoice::of({{"AUREN_WHISPER_MODEL_FILE", file.string()}});
    // This is the step that reads the file: the returned pin has the real size and digest, while
    // choice.pin keeps its -1 and empty digest.
    const PinnedFile pin = choice.installPin();
    EXPECT_EQ(pin, (PinnedFile{"ggml-tiny.bin", static_cast<std::int64_t>(f.body.size()),
                               WhisperModelsFixture::sha256Of(f.body), ""}));
    // The published file's pin is kept, never read from the user's file.
    EXPECT_EQ(WhisperModelChoice::builtIn().installPin(), WhisperModels::pinnedModel());

    // The fixture builds its root-relative paths from this name, so it must be set before final()
    // or setUpWith() is called; otherwise the install would go to the "test-model" folder.
    f.model = choice.model;
    WhisperModelsDependencies dependencies = f.dependencies();
    // The fixture's own pin covers the same bytes under the published file name, so without this
    // line the model would be installed as ggml-large-v3-turbo.bin.
    dependencies.pin = pin;
    f.setUpWith(dependencies, false, choice.source);
    EXPECT_TRUE(f.server.requests().empty());
    // The path is built by hand because the fixture's installedFile() has the published name fixed
    // in it.
    const fs::path installed = WhisperModels::modelFolder(f.final(), choice.model) / "ggml-tiny.bin";
    EXPECT_EQ(readFile(installed), f.body);
    // Once installed, the choice the variable makes accepts it as it is.
    EXPECT_TRUE(WhisperModels::isInstalled(f.final(), choice.model, choice.pin, testsupport::testEnv()));
    EXPECT_EQ(WhisperModels::status(f.root(), choice.model, choice.pin, testsupport::testEnv()),
              DeepModelStatus::installed);
    // Status is kept per model: an own model installed under the same root does not make the
    // built-in one count as installed.
    EXPECT_EQ(WhisperModels::status(f.root(), WhisperModelChoice::builtIn().model, WhisperModels::pinnedModel(),
                                    testsupport::testEnv()),
              DeepModelStatus::notInstalled);
}

TEST(WhisperModelChoice, AFileThatCannotBeReadOrNamedIsRefusedWithItsPath) {
    TemporaryFolder folder;
    const std::string missing = (folder / "ggml-tiny.bin").string();
    EXPECT_EQ(thrownMessage([&] {
                  WhisperModelChoice::of({{"AUREN_WHISPER_MODEL_FILE", missing}}).installPin();
              }),
              "Cannot open " + missing + ": No such file or directory.");
    // The name is a fitting one for a model file, so the refusal can come only from what lies at
    // the path.
    fs::create_directories(folder / "ggml-base.bin");
    const std::string directory = (folder / "ggml-base.bin").string();
    EXPECT_EQ(thrownMessage([&] {
                  WhisperModelChoice::of({{"AUREN_WHISPER_MODEL_FILE", directory}}).installPin();
              }),
              directory + " is not a regular file.");
    // With the trailing slash the path has no file name at all, so there is nothing to name the
    // model by, and the message speaks of the variable instead of the file.
    const std::string folderPath = folder.path().string() + "/";
    EXPECT_EQ(thrownMessage([&] {
                  WhisperModelChoice::of({{"AUREN_WHISPER_MODEL_FILE", folderPath}}).installPin();
              }),
              "AUREN_WHISPER_MODEL_FILE must name a whisper.cpp model file (such as ggml-tiny.bin), not " +
                  folderPath + ".");
}

// The model the final transcripts run on: the variable's file first, else
// the record the last set-up left, read strictly, else the built-in model.
TEST(WhisperModelChoice, TheRecordOfTheLastSetUpChoosesTheModelUnlessTheVariableIsSet) {
    // Records that cannot be used do not raise an error: an unknown model, a file name that climbs
    // out of the folder and broken JSON each fall back to the built-in model, just as a missing
    // record does. For the user's own model the display name comes from the file name, so
    // "ggml-my-tune.bin" gives "Whisper my-tune".
    const struct {
        std::string what;
        std::optional<std::string> record;  // selected-model.json's text
        Environment environment;
        std::string model;
        std::string displayName;
    } cases[] = {
        {"no record", std::nullopt, {}, std::string(DeepTranscriptionModel::name), "Whisper large-v3 turbo"},
        {"a model of the table", R"({"schemaVersion":1,"model":"openai_whisper-base","file":"ggml-base.bin"})", {},
         "openai_whisper-base", "Whisper base"},
        {"the user's own", R"({"schemaVersion":1,"model":"own-model","file":"ggml-my-tune.bin"})", {}, "own-model",
         "Whisper my-tune"},
        {"the variable comes first", R"({"schemaVersion":1,"model":"openai_whisper-base","file":"ggml-base.bin"})",
         {{"AUREN_WHISPER_MODEL_FILE", "/data/ggml-tiny.bin"}}, "own-model", "Whisper tiny"},
        {"an unknown model", R"({"schemaVersion":1,"model":"openai_whisper-huge","file":"ggml-huge.bin"})", {},
         std::string(DeepTranscriptionModel::name), "Whisper large-v3 turbo"},
        {"a file outside the folder", R"({"schemaVersion":1,"model":"own-model","file":"../ggml-x.bin"})", {},
         std::string(DeepTranscriptionModel::name), "Whisper large-v3 turbo"},
        {"a damaged record", R"({"model":)", {}, std::string(DeepTranscriptionModel::name), "Whisper large-v3 turbo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new root, so a record written for one case cannot decide the next.
        const TemporaryFolder root;
        if (c.record) writeFile(root.path() / "selected-model.json", *c.record);
        const WhisperModelChoice choice =
            WhisperModelChoice::installed(c.environment, root.path(), testsupport::testEnv());
        EXPECT_EQ(choice.model, c.model);
        EXPECT_EQ(choice.displayName(), c.displayName);
    }
}

TEST(WhisperModelChoice, WhatASetUpRemembersIsReadBackAsTheSameModel) {
    const TemporaryFolder root;
    // All entries are remembered in the same root, so each call must replace the record before it;
    // if an old one stayed, the model read back would be the previous entry's.
    for (const WhisperCatalogModel& entry : WhisperModelCatalog::models()) {
        SCOPED_TRACE(entry.name);
        WhisperModelChoice::catalog(entry).remember(root.path(), SystemEnv::host());
        const WhisperModelChoice back = WhisperModelChoice::installed({}, root.path(), testsupport::testEnv());
        EXPECT_EQ(back.model, entry.model);
        // The whole pin is compared, so size and digest must come back too and not just the file
        // name.
        EXPECT_EQ(back.pin, entry.ready);
    }
    // A checkpoint folder becomes the own model's file named after the folder.
    const fs::path folder = root.path() / "fine tune (v2)";
    // The folder stays empty: being a directory is enough for the path to be taken as a
    // checkpoint. In the file name the space and the parentheses each become a hyphen, so "fine
    // tune (v2)" turns into "fine-tune--v2-", with two hyphens where " (" stood.
    fs::create_directories(folder);
    const WhisperModelChoice own = WhisperModelChoice::fromPath(folder.string(), {});
    EXPECT_EQ(own.model, "own-model");
    EXPECT_EQ(own.pin.relativePath, "ggml-fine-tune--v2-.bin");
    EXPECT_TRUE(own.checkpoint);
    // The model file does not exist before the conversion, so there is no size or digest to read
    // and the pin is returned unchanged.
    EXPECT_EQ(own.installPin(), own.pin);
    own.remember(root.path(), SystemEnv::host());
    EXPECT_EQ(WhisperModelChoice::installed({}, root.path(), testsupport::testEnv()).displayName(), "Whisper fine-tune--v2-");
}

}  // namespace WhisperModelChoiceTests
}  // namespace auren
