// A Whisper model installed by name where the hub serves only the
// transformers checkpoint: `setup --whisper --model tiny` against a model hub
// on 127.0.0.1 that refuses whisper.cpp's ready ggml-tiny.bin and serves the
// pinned openai/whisper-tiny files downloads, checks and converts them
// itself, then the built tool's `session deep-transcribe` runs on that model
// and writes the same transcript of read speech as on the file the test
// tools' Python converter makes of the same checkpoint (label models).

#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Support/LibriVoxSpeech.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenWAV.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

namespace auren {
namespace WhisperModelInstallTests {

using namespace testsupport;
namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>()};
}

// The final transcript `session deep-transcribe --force` writes of `session`
// with the tool's environment `environment`: its engine and text.
std::pair<std::optional<std::string>, std::string> deepTranscript(const fs::path& session,
                                                                  const std::map<std::string, std::string>& environment) {
    const ToolRun run = runMurmel({"session", "deep-transcribe", session.string(), "--json", "--force"}, environment);
    EXPECT_EQ(run.status, 0) << run.err;
    if (!nlohmann::json::accept(run.out)) {
        ADD_FAILURE() << "standard output: " << run.out << "\nstandard error: " << run.err;
        return {};
    }
    const PostProcessingRecord record = AurenJSON::decode<PostProcessingRecord>(run.out);
    if (!record.transcriptID) {
        ADD_FAILURE() << run.out;
        return {};
    }
    const Transcript transcript =
        AurenJSON::decode<Transcript>(fileText(SessionPaths::transcript(*record.transcriptID, session)));
    return {transcript.engine, transcript.text()};
}

TEST(WhisperModelInstall, TinyByNameIsConvertedFromItsCheckpointWhenTheReadyFileIsRefused) {
    TestModels models;
    const WhisperCatalogModel tiny = *WhisperModelCatalog::named("tiny");
    std::map<std::string, TestModelFile> checkpoint;
    for (const PinnedFile& pin : tiny.checkpoint.files()) {
        AUREN_REQUIRE_TEST_MODEL(file, models.fetch(tiny.checkpoint.repository, pin.relativePath));
        // The table's pins are the ones the tests fetch by.
        EXPECT_EQ(file.size, pin.size) << pin.relativePath;
        EXPECT_EQ(file.sha256, pin.sha256) << pin.relativePath;
        checkpoint[pin.relativePath] = file;
    }
    AUREN_REQUIRE_TEST_MODEL(python, models.converted(TestModelConversions::whisperTiny("f16")));

    LoopbackHTTPServer hub;
    hub.serve("/ggerganov/whisper.cpp/resolve/" + tiny.readyRevision + "/ggml-tiny.bin",
              {.body = "not served here", .status = 403});
    for (const auto& [path, file] : checkpoint) {
        hub.serve("/" + tiny.checkpoint.repository + "/resolve/" + tiny.checkpoint.revision + "/" + path,
                  {.body = fileText(file.path)});
    }
    const TemporaryFolder scratch;
    const fs::path root = scratch.path() / "whisper";
    const ToolRun setup = runProgram(AUREN_SETUP_PROBE_PATH,
                                     {hub.base(), scratch.path().string(), "--whisper", "--model", "tiny"},
                                     {{"SETUP_PROBE_REAL_WHISPER", "1"}, {"HOME", (scratch.path() / "home").string()}});
    ASSERT_EQ(setup.status, 0) << setup.err;
    EXPECT_EQ(setup.out, WhisperModels::readyMessage("Whisper tiny") +
                             "\nWhisper by OpenAI (MIT), converted to whisper.cpp's ggml format on this computer; see "
                             "THIRD_PARTY_NOTICES.md.\n");
    EXPECT_NE(setup.err.find("The model hub does not serve ggml-tiny.bin; downloading the checkpoint "
                             "openai/whisper-tiny to convert instead…"),
              std::string::npos)
        << setup.err;
    EXPECT_NE(setup.err.find("Deep transcription model: 100%\n"), std::string::npos) << setup.err;

    // Installed and chosen; nothing of the download or the checkpoint is left beside it.
    EXPECT_EQ(WhisperModels::status(root, tiny.model, tiny.ready, testsupport::testEnv()), DeepModelStatus::installed);
    EXPECT_EQ(WhisperModelChoice::installed({}, root, testsupport::testEnv()).model, tiny.model);
    EXPECT_FALSE(fs::exists(root / (tiny.model + ".download")));
    const fs::path installed = WhisperModels::modelFolder(root / tiny.model, tiny.model) / "ggml-tiny.bin";
    ASSERT_TRUE(fs::is_regular_file(installed));
    EXPECT_EQ(fs::file_size(installed), fs::file_size(python.path));

    // Read speech made a meeting, then given its final transcript on each file.
    const LibriVoxSpeech speech;
    writeSpokenWAV(scratch.path() / "librivox.wav", speech.samples);
    std::map<std::string, std::string> environment{
        {"AUREN_SUPPORT_DIR", (scratch.path() / "support").string()},
        {"AUREN_DATA_DIR", (scratch.path() / "sessions").string()},
        {"XDG_CONFIG_HOME", (scratch.path() / "config").string()},
        {"XDG_STATE_HOME", (scratch.path() / "state").string()},
        {"XDG_DATA_HOME", (scratch.path() / "data").string()},
        {"HOME", (scratch.path() / "home").string()},
        {"AUREN_WHISPER_MODELS_DIR", root.string()},
    };
    const ToolRun imported = runMurmel({"session", "import", (scratch.path() / "librivox.wav").string(),
                                        "--no-transcribe", "--no-postprocess", "--locale", "en-US"},
                                       environment);
    ASSERT_EQ(imported.status, 0) << imported.err;
    const fs::path session = imported.out.substr(0, imported.out.find('\n'));
    ASSERT_TRUE(fs::is_directory(session)) << imported.out;

    // The tool names the model set up, not the default.
    const ToolRun doctor = runMurmel({"doctor"}, environment);
    EXPECT_NE(doctor.out.find("Deep transcription model (Whisper tiny): installed\n"), std::string::npos) << doctor.out;
    EXPECT_EQ(doctor.out.find("large-v3"), std::string::npos) << doctor.out;
    const ToolRun help = runMurmel({"session", "deep-transcribe", "--help"}, environment);
    std::string helpLine;
    for (const char c : help.out) {
        const bool space = c == ' ' || c == '\n';
        if (!space || (!helpLine.empty() && helpLine.back() != ' ')) helpLine += space ? ' ' : c;
    }
    EXPECT_NE(helpLine.find("deep transcription model, Whisper tiny, run by whisper.cpp"), std::string::npos) << help.out;

    const auto ours = deepTranscript(session, environment);
    EXPECT_EQ(ours.first, std::optional<std::string>("whisper:tiny"));
    EXPECT_FALSE(ours.second.empty());

    // The Python converter's file, installed as the user's own.
    const fs::path own = scratch.path() / "ggml-tiny.bin";
    fs::copy_file(python.path, own);
    auto withOwn = environment;
    withOwn["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const ToolRun ownSetup = runMurmel({"setup", "--whisper"}, withOwn);
    ASSERT_EQ(ownSetup.status, 0) << ownSetup.err;
    const auto theirs = deepTranscript(session, withOwn);
    EXPECT_EQ(theirs.first, std::optional<std::string>("whisper:tiny"));
    EXPECT_EQ(ours.second, theirs.second);
    std::printf("Final transcript on the converted tiny model: %s\n", ours.second.c_str());
}

}  // namespace WhisperModelInstallTests
}  // namespace auren
