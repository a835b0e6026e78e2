// The tool's deep transcription dependencies: the voice activity model the
// build made, found by the tool's own sources, and what is said when it is
// not there. Where the engines are built the tests link whisper.cpp too and
// run a meeting through them on a tiny model (see the top-level
// CMakeLists.txt).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Support/StorageTestSupport.hpp"

#include <sched.h>
#include <whisper.h>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace DeepTranscriptionWiringTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// The deep transcription model under `root` as its installer leaves it: the
// marker and the model file `pin` names, holding `bytes` (of the pinned
// length when empty: a file whisper.cpp cannot read).
void installModel(const fs::path& root, const PinnedFile& pin, const std::string& bytes = {}) {
    const std::string model(DeepTranscriptionModel::name);
    const fs::path folder = DeepTranscriptionModel::directory(root, model);
    const fs::path file = WhisperModels::modelFolder(folder, model) / pin.relativePath;
    fs::create_directories(file.parent_path());
    testsupport::writeFile(file, bytes);
    if (bytes.empty()) fs::resize_file(file, static_cast<std::uintmax_t>(*pin.pinnedSize()));
    const WhisperModels::Marker marker{1, model, std::string(DeepTranscriptionModel::repository),
                                       dateFromUnixSeconds(1'700'000'000)};
    testsupport::writeFile(folder / "installed.json", AurenJSON::encode(nlohmann::json(marker), true));
}

TEST(DeepTranscriptionWiring, AVoiceActivityModelThatIsNotThereIsNamedWithWhereItWasLookedForAndTheCommandThatBuildsItAgain) {
    const TemporaryFolder folder;
    // An installed model: its reinstall advice must not stand in for the
    // voice activity model's.
    installModel(folder / "Models", WhisperModels::pinnedModel());
    fs::create_directories(folder / "a folder");
    struct Case {
        std::string name;
        fs::path voiceActivityModel;
        std::string rebuild;
        std::string message;
        std::vector<fs::path> searched{};
    };
    const std::string missing = (folder / "engines" / "ggml-silero-v5.bin").string();
    const std::vector<Case> cases{
        {"none built in", {}, {},
         "Deep transcription cannot start: this murmel was built without its voice activity model. Build it again "
         "with make."},
        {"the file is gone", missing, "make -C /src/murmel engines",
         "Deep transcription cannot start: the voice activity model " + missing +
             " is missing. Build it again with: make -C /src/murmel engines"},
        {"no command known", missing, {},
         "Deep transcription cannot start: the voice activity model " + missing + " is missing."},
        {"a folder in its place", folder / "a folder", "make -C /src/murmel engines",
         "Deep transcription cannot start: the voice activity model " + (folder / "a folder").string() +
             " is missing. Build it again with: make -C /src/murmel engines"},
        {"in none of the places looked in", {}, "make -C /src/murmel engines",
         "Deep transcription cannot start: the voice activity model ggml-silero-v5.bin is in none of "
         "/opt/bin/ggml-silero-v5.bin, /opt/share/murmel/ggml-silero-v5.bin or " + missing +
             "; build it again with: make -C /src/murmel engines.",
         {"/opt/bin/ggml-silero-v5.bin", "/opt/share/murmel/ggml-silero-v5.bin", missing}},
        {"in none of them, no command known", {}, {},
         "Deep transcription cannot start: the voice activity model ggml-silero-v5.bin is in none of "
         "/opt/bin/ggml-silero-v5.bin or /opt/share/murmel/ggml-silero-v5.bin.",
         {"/opt/bin/ggml-silero-v5.bin", "/opt/share/murmel/ggml-silero-v5.bin"}},
    };
    for (const Case& c : cases) {
        const DeepTranscriptionSources sources{folder / "Models", std::string(DeepTranscriptionModel::name),
                                               c.voiceActivityModel, folder / "words.json", folder / "Speakers",
                                               WhisperModels::pinnedModel(), c.rebuild, c.searched};
        const DeepTranscriptionDependencies dependencies = makeDeepTranscriptionDependencies(sources);
        ASSERT_EQ(dependencies.modelStatus(), DeepModelStatus::installed) << c.name;
        try {
            dependencies.makeTranscriber({});
            ADD_FAILURE() << c.name << ": made a transcriber";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable) << c.name;
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
}

TEST(DeepTranscriptionWiring, TheEngineAndTheMessagesNameTheModelFileThatIsInstalled) {
    const TemporaryFolder folder;
    struct Case {
        std::string file;
        std::string engine;
        std::string displayName;
    };
    const std::vector<Case> cases{
        {std::string(DeepTranscriptionModel::modelFileName), std::string(DeepTranscriptionModel::engine),
         "Whisper large-v3 turbo"},
        {"ggml-tiny.bin", "whisper:tiny", "Whisper tiny"},
        {"ggml-base.en-q8_0.bin", "whisper:base.en-q8_0", "Whisper base.en-q8_0"},
        {"ggml-.bin", "whisper:ggml-.bin", "Whisper ggml-.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DeepTranscriptionSources sources = DeepTranscriptionSources::live();
        sources.modelsRoot = folder / "Models";
        sources.modelFile = PinnedFile{c.file, 1, std::string(64, '0'), ""};
        const DeepTranscriptionDependencies dependencies = makeDeepTranscriptionDependencies(sources);
        EXPECT_EQ(dependencies.engine, c.engine);
        EXPECT_EQ(dependencies.displayName, c.displayName);
    }
}

TEST(DeepTranscriptionWiring, TheToolsSourcesNameTheModelFileAndTheVoiceActivityModelTheBuildMade) {
    const DeepTranscriptionSources sources = DeepTranscriptionSources::live();
    EXPECT_EQ(sources.modelFile, WhisperModels::pinnedModel());
    EXPECT_TRUE(fs::is_regular_file(sources.voiceActivityModel)) << sources.voiceActivityModel;
    EXPECT_NE(sources.voiceActivityRebuild, "");
}

// A finished meeting in English: a spoken sentence between two seconds of
// silence on the microphone, and the recorded transcript "R1".
fs::path finishedSpokenMeeting(const fs::path& sessions, const fs::path& scratch) {
    fs::create_directories(sessions);
    auto archive = SessionArchive::create(sessions, {.name = "Standup",
                                                     .source = AudioSource::microphone,
                                                     .locale = "en-US",
                                                     .backend = SpeechBackend::speech,
                                                     .env = testsupport::testEnv()});
    const fs::path session = archive->directory();
    std::vector<float> samples(2 * testsupport::spokenRate, 0.0F);
    const auto sentence =
        testsupport::fliteSpeech(scratch / "sentence.wav", "hello everyone let us look at the release plan");
    samples.insert(samples.end(), sentence.begin(), sentence.end());
    samples.insert(samples.end(), 2 * testsupport::spokenRate, 0.0F);
    {
        AudioChunkWriter writer(archive, 30, true);
        writer.append(CapturedAudio{"mic", PCMFrame(samples, testsupport::spokenRate, 1, 0)});
        writer.finish();
    }
    Transcript transcript;
    transcript.id = "R1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    transcript.locale = "en-US";
    TranscriptSegment segment{"m1", 2.2, 4.0, "hello everyone let us look"};
    segment.track = "mic";
    transcript.segments = {segment};
    archive->saveTranscript(transcript, false);
    archive->finish("complete", false);
    archive.reset();
    return session;
}

// Keeps the calling thread, and the threads it starts, on one of the cores
// it may use for the scope: the engine decodes on as many threads as the
// process may use cores, and a tiny model's decodes spread over every core of
// a busy machine spend their time at whisper.cpp's barriers.
class OneCoreScope {
public:
    OneCoreScope() {
        CPU_ZERO(&before_);
        if (::sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (!CPU_ISSET(core, &before_)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            bound_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
            return;
        }
    }
    ~OneCoreScope() {
        if (bound_) ::sched_setaffinity(0, sizeof before_, &before_);
    }
    OneCoreScope(const OneCoreScope&) = delete;
    OneCoreScope& operator=(const OneCoreScope&) = delete;

private:
    cpu_set_t before_;
    bool bound_ = false;
};

// What the tool runs for session deep-transcribe, with its own deep
// transcription sources but a tiny model (the real one is 1.6 GB, and the
// tool's pin asks for its length): the voice activity model is the one the
// tool names.
TEST(DeepTranscriptionWiring, TheToolsVoiceActivityModelTakesAMeetingToAFinalTranscriptOnWhisper) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    const TemporaryFolder folder;
    const testsupport::EnvironmentScope support("AUREN_SUPPORT_DIR", (folder / "Support").string());
    const testsupport::EnvironmentScope data("AUREN_DATA_DIR", (folder / "Sessions").string());
    const testsupport::EnvironmentScope cache("XDG_CACHE_HOME", (folder / "cache").string());
    const fs::path session = finishedSpokenMeeting(folder / "Sessions", folder.path());

    const fs::path tinyModel = folder / "ggml-tiny-random.bin";
    testsupport::TinyWhisperModel::write(tinyModel);
    const std::string bytes = testsupport::readFile(tinyModel);
    const PinnedFile tinyPin{"ggml-tiny-random.bin", static_cast<std::int64_t>(bytes.size()), std::string(64, '0'),
                             ""};
    installModel(folder / "Models", tinyPin, bytes);
    DeepTranscriptionSources sources = DeepTranscriptionSources::live();
    sources.modelsRoot = folder / "Models";
    sources.modelFile = tinyPin;

    const OneCoreScope oneCore;
    const SessionDeepTranscribeCommand::Outcome outcome = SessionDeepTranscribeCommand::run(
        SessionDeepTranscribeCommand::Request{session, false, false},
        {.voiceSamples = cliVoiceSamples(testsupport::testEnv()),
         .diarizer = makeDiarizer({}, testsupport::testEnv()),
         .freeSpace = std::make_shared<const VolumeFreeSpace>(),
         .profiles = std::make_shared<const SpeakerProfileStore>(folder / "Support" / "Speakers", testsupport::testEnv()),
         .languages = LanguageDetectionDependencies::live(),
         .wordFixes = makeWordFixDependencies(),
         .deepTranscription = makeDeepTranscriptionDependencies(sources),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        [](const PostProcessingProgress&) {},
        {});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.summary;
    const std::optional<Transcript> current = SessionFiles::currentTranscript(session, testsupport::testEnv());
    ASSERT_TRUE(current);
    EXPECT_NE(current->id, "R1") << "a new revision is the current transcript";
    // Named after the file loaded, not the built-in model it is installed as.
    EXPECT_EQ(current->engine, "whisper:tiny-random");
    EXPECT_NE(outcome.summary.find("Transcribed again with Whisper tiny-random: "), std::string::npos)
        << outcome.summary;
    EXPECT_EQ(outcome.summary.find("large-v3"), std::string::npos) << outcome.summary;
}

}  // namespace DeepTranscriptionWiringTests
}  // namespace auren
