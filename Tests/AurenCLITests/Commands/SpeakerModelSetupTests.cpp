#include "AurenCLI/Commands/SpeakerModelSetup.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/GgmlDiarizationEngine.hpp"
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"
#include "AurenDiarizationTests/DiarizationTestSupport.hpp"
#include "AurenDiarizationTests/Engine/EngineWeightsTestSupport.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "SetupProbeFiles.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerModelSetupTests {

using namespace testsupport;

// A tiny upstream repository in the layout the pinned table names, written
// once per test process with Debian's python, plus a config file that feeds
// no engine part.
struct TinyRepository {
    TemporaryFolder weights;
    std::map<std::string, std::string> files;

    TinyRepository() {
        writeTinyEngineWeights(weights.path());
        files = {
            {"config.yaml", "version: tiny\n"},
            {"embedding/pytorch_model.bin", readFileBytes(weights / "embedding.pt")},
            {"plda/plda.npz", readFileBytes(weights / "plda.npz")},
            {"plda/xvec_transform.npz", readFileBytes(weights / "xvec_transform.npz")},
            {"segmentation/pytorch_model.bin", readFileBytes(weights / "segmentation.pt")},
        };
    }
};

const TinyRepository& tinyRepository() {
    static const TinyRepository repository;
    return repository;
}

std::vector<PinnedFile> pinsOf(const std::map<std::string, std::string>& files) {
    std::vector<PinnedFile> pins;
    for (const auto& [path, body] : files) {
        pins.push_back({path, static_cast<std::int64_t>(body.size()), SHA256::hex(body), ""});
    }
    return pins;
}

// 12 s of a voice-like tone at 16 kHz, written as the renderer's CAF.
void writeVoiceTrack(const fs::path& path) {
    constexpr std::size_t count = 12 * 16000;
    std::string bytes(2 * count, '\0');
    for (std::size_t index = 0; index < count; ++index) {
        const double t = static_cast<double>(index) / 16000;
        double voice = 0;
        for (int harmonic = 1; harmonic <= 5; ++harmonic) voice += std::sin(2 * M_PI * 150 * harmonic * t) / harmonic;
        const auto sample = static_cast<std::int16_t>(std::lround(6000 * voice * (0.6 + 0.4 * std::sin(2 * M_PI * 2 * t))));
        const auto value = static_cast<std::uint16_t>(sample);
        bytes[2 * index] = static_cast<char>(value & 0xFF);
        bytes[2 * index + 1] = static_cast<char>(value >> 8);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        Int16CAFWriter writer(fd, 16000);
        writer.writeSilence(static_cast<std::int64_t>(count));
        writer.close();
    }
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), Int16CAFWriter::headerBytes),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// `environment` with a hub token.
Environment withToken(Environment environment) {
    environment["HF_TOKEN"] = "hf_test";
    return environment;
}

// The tool's speaker set-up bound to the engine, over a loopback hub that
// serves `files` at the pinned revision; the install goes to
// <folder>/models/speakers.
class SpeakerSetUpWithEngine : public ::testing::Test {
protected:
    struct Run {
        std::string error;  // "no error" when it succeeded
        std::string out;
        std::string err;
    };

    void serve(const std::map<std::string, std::string>& files) {
        for (const auto& [path, body] : files) server.serve(SetupProbeFiles::speakerPath(path), {.body = body});
    }

    Run setUp(const std::vector<PinnedFile>& pins, const Environment& environment = {}) {
        return setUpIn(testEnv(), pins, environment);
    }

    // The same, the whole set-up made in `env`.
    Run setUpIn(const SystemEnv& env, const std::vector<PinnedFile>& pins, const Environment& environment = {}) {
        const auto dependencies = SpeakerModelSetup::Dependencies::withEngine(
            directory(), pins,
            SpeakerModelSetup::pinnedDownload(server.base(), CurlFetch{}.fetch(), pins, withToken(environment), env),
            environment, env);
        Run run;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        run.error = thrownMessage([&] { SpeakerModelSetup(dependencies).run(false); });
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
        return run;
    }

    fs::path directory() const { return folder / "models" / "speakers"; }
    fs::path converted() const {
        return DiarizationModels::repoFolder(directory()) / std::string(PinnedWeightSources::convertedName);
    }
    // The models folder's entries other than the install and its lock.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory().parent_path())) {
            const auto name = entry.path().filename().string();
            if (name != "speakers" && name != ".speakers.install.lock") names.push_back(name);
        }
        return names;
    }

    TemporaryFolder folder;
    LoopbackHTTPServer server;
};

TEST_F(SpeakerSetUpWithEngine, installsTheConvertedWeightsWhichLoadAndLabelSpeech) {
    const auto pins = pinsOf(tinyRepository().files);
    serve(tinyRepository().files);
    const Run run = setUp(pins);
    ASSERT_EQ(run.error, "no error") << run.err;
    EXPECT_EQ(run.out, DiarizationModels::readyMessage(GgmlDiarizationEngine::engineName,
                                                       GgmlDiarizationEngine::engineVersion) +
                           "\n" + DiarizationModels::creditsLine() + "\n");
    EXPECT_TRUE(fs::is_regular_file(converted()));
    // The converted file is not pinned: the install still verifies.
    EXPECT_EQ(DiarizationModels::status(directory(), pins, testsupport::testEnv()), ModelInstallStatus::verified());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // The load check of the installed copy passes: nothing is downloaded again.
    const Run again = setUp(pins);
    ASSERT_EQ(again.error, "no error") << again.err;
    EXPECT_NE(again.err.find("Speaker models are already installed, verified, and load on this computer.\n"),
              std::string::npos)
        << again.err;

    const auto diarizer = makeDiarizer({}, SpeakerModelPlace::withEngine(directory(), pins), testEnv());
    ASSERT_NE(diarizer, nullptr);
    EXPECT_EQ(diarizer->engineInfo().engine, GgmlDiarizationEngine::engineName);
    writeVoiceTrack(folder / "mic.caf");
    const auto output = diarizer->diarize(DiarizationRequest{folder / "mic.caf", "mic", std::nullopt}, {}, {});
    ASSERT_FALSE(output.segments.empty());
    for (const auto& segment : output.segments) {
        EXPECT_GE(segment.start, 0.0);
        EXPECT_LE(segment.end, 12.0);
    }
}

// The conversion belongs to the install: its file is written through the
// set-up's environment, as the download and the install are, so a refused
// write there fails the set-up and leaves nothing behind.
TEST_F(SpeakerSetUpWithEngine, theConversionWritesThroughTheSetUpsEnvironment) {
    const auto pins = pinsOf(tinyRepository().files);
    serve(tinyRepository().files);
    const std::string refusedCall = "create " + std::string(PinnedWeightSources::convertedName);
    const SystemEnv refusing = envWithHooks(
        {.failCall = [refusedCall](const std::string& call) { return call == refusedCall ? ENOSPC : 0; }});
    const Run refused = setUpIn(refusing, pins);
    EXPECT_EQ(refused.error.rfind("Could not download the speaker models (", 0), 0u) << refused.error;
    EXPECT_NE(refused.error.find("No space left on device"), std::string::npos) << refused.error;
    EXPECT_FALSE(fs::exists(directory()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Weights converted from other files than the pinned ones are refused when
// loaded, so the diarizer fails with the reinstall sentence and set-up
// converts the pinned files again.
TEST_F(SpeakerSetUpWithEngine, weightsConvertedFromOtherFilesAreRefusedAndConvertedAgain) {
    const auto pins = pinsOf(tinyRepository().files);
    serve(tinyRepository().files);
    ASSERT_EQ(setUp(pins).error, "no error");
    const fs::path repository = DiarizationModels::repoFolder(directory());
    auto sources = PinnedWeightSources::sources(repository);
    for (auto& source : sources) {
        if (source.role == "plda") source.file = repository / "plda" / "xvec_transform.npz";
    }
    DiarizationWeightsConverter::convert(sources, converted(), testsupport::testEnv());
    EXPECT_EQ(DiarizationModels::status(directory(), pins, testsupport::testEnv()), ModelInstallStatus::verified());

    const auto diarizer = makeDiarizer({}, SpeakerModelPlace::withEngine(directory(), pins), testEnv());
    ASSERT_NE(diarizer, nullptr);
    writeVoiceTrack(folder / "mic.caf");
    const auto refusal = thrownMessage(
        [&] { diarizer->diarize(DiarizationRequest{folder / "mic.caf", "mic", std::nullopt}, {}, {}); });
    EXPECT_EQ(refusal.rfind("The speaker models could not be loaded (", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("converted from other plda weights"), std::string::npos) << refusal;

    const Run repaired = setUp(pins);
    ASSERT_EQ(repaired.error, "no error") << repaired.err;
    EXPECT_NE(repaired.err.find("The installed speaker models could not be loaded ("), std::string::npos)
        << repaired.err;
    EXPECT_NO_THROW(PinnedWeightSources::engine(pins)->load(directory(), {}));
}

// A pinned checkpoint the converter refuses (the download itself matched
// its pins) fails the set-up with its reason and leaves nothing behind.
TEST_F(SpeakerSetUpWithEngine, aCheckpointTheConverterRefusesInstallsNothing) {
    using namespace std::string_literals;
    const auto pickle = "\x80\x02" "cos\nsystem\nX\x04\x00\x00\x00"s + "true\x85R."s;
    writeZip(folder / "system.pt", {{"archive/data.pkl", pickle}, {"archive/data/0", std::string(16, '\0')}});
    const std::string segmentation = tinyRepository().files.at("segmentation/pytorch_model.bin");
    const struct {
        const char* what;
        std::string body;
        std::string reason;
    } cases[] = {
        {"a pickle naming os.system", readFileBytes(folder / "system.pt"),
         "(The model file pytorch_model.bin names os.system, which a checkpoint may not use). "},
        {"a truncated checkpoint", segmentation.substr(0, segmentation.size() / 2),
         "(The model file pytorch_model.bin is not a readable zip archive). "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = tinyRepository().files;
        files["segmentation/pytorch_model.bin"] = c.body;
        serve(files);
        const auto pins = pinsOf(files);
        const Run run = setUp(pins);
        EXPECT_EQ(run.error.rfind("Could not download the speaker models (", 0), 0u) << run.error;
        EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(DiarizationModels::status(directory(), pins, testsupport::testEnv()),
                  ModelInstallStatus::notInstalled());
        EXPECT_FALSE(fs::exists(directory()));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// A download that does not match its pins is refused by the verification
// before the converter reads any of it: one byte changed inside a pinned
// checkpoint (same size) is a verification failure, not a converter one.
TEST_F(SpeakerSetUpWithEngine, aDownloadThatDiffersFromItsPinsIsNeverConverted) {
    const auto pins = pinsOf(tinyRepository().files);
    auto files = tinyRepository().files;
    std::string& checkpoint = files["segmentation/pytorch_model.bin"];
    checkpoint[checkpoint.size() / 2] = static_cast<char>(checkpoint[checkpoint.size() / 2] ^ 0x5A);
    serve(files);
    const Run run = setUp(pins);
    EXPECT_NE(run.error.find("The downloaded speaker models failed verification: 1 file differs from the pinned list."),
              std::string::npos)
        << run.error;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(directory()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The manifest recording lists the download as the hub serves it: the
// converted file is never made there, so the recorded pins and tree digest
// are those of the upstream files alone.
TEST_F(SpeakerSetUpWithEngine, theManifestRecordingListsOnlyTheUpstreamFiles) {
    const auto pins = pinsOf(tinyRepository().files);
    serve(tinyRepository().files);
    const Run run = setUp(pins, {{"AUREN_RECORD_MODEL_MANIFEST", "1"}});
    ASSERT_EQ(run.error, "no error") << run.err;
    std::string expected;
    for (const auto& pin : pins) expected += DiarizationModels::manifestLine(pin) + "\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.err.find(DiarizationModels::manifestSummary(pins)), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(directory()));
}

}  // namespace SpeakerModelSetupTests
}  // namespace auren

