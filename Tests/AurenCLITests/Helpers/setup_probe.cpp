// Runs `murmel setup` with its installers bound to test pins and a model hub
// on a loopback server, and to a scripted live recognizer:
//   setup_probe <hub base URL> <models folder> <setup arguments...>
// Speaker models go to <folder>/speakers, the Whisper model below
// <folder>/whisper, the Tidy Up model to <folder>/tidy. The recognizer knows
// en-US, installs any locale's assets at once and reports each installation
// on standard error; with SETUP_PROBE_LIVE_SPEECH=1 it is the Whisper
// platform instead, which installs its live model below <folder>/whisper.
// AUREN_WHISPER_MODEL_FILE chooses the Whisper model as the tool's does. A
// Whisper model file loads when it starts with "ggml"; --model NAME installs
// that model of the pinned table from the loopback hub, converting its
// checkpoint where the ready file is refused, and with
// SETUP_PROBE_REAL_WHISPER=1 it is the tool's own install of it (whisper.cpp's
// load check and transcription of a second of silence). Natural voices go
// below <folder>/natural, from the hub's tiny random pack, warmed up by our
// engine with that pack's settings.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCLI/Commands/Setup.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Voices/NaturalVoiceSetup.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenSynthesisTests/NaturalVoices/TinyPackLoader.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"
#include "CommandProbe.hpp"
#include "SetupProbeFiles.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    if (argc < 3) return 2;
    testsupport::CommandProbe probe(argc, argv, 3);
    const std::string base = argv[1];
    const std::filesystem::path folder = argv[2];
    std::vector<std::string> arguments{"setup"};
    arguments.insert(arguments.end(), probe.arguments().begin(), probe.arguments().end());

    const Environment environment = processEnvironment();
    const auto accept = [](const std::filesystem::path&, std::stop_token) {};
    const auto loadsGgml = [](const std::filesystem::path& file, std::stop_token) {
        std::ifstream input(file, std::ios::binary);
        char magic[4] = {};
        if (!input.read(magic, sizeof magic) || std::string_view(magic, sizeof magic) != "ggml") {
            throw AurenError::unavailable("not a whisper.cpp model file");
        }
    };
    const auto noWait = [](BootClock::duration, std::stop_token) { return true; };

    SpeechService speech;
    speech.defaultLocale = [](SpeechBackend, std::stop_token) { return std::string("en-US"); };
    speech.installAssets = [](const std::string& locale, SpeechBackend, std::stop_token) {
        Console::err("(assets installed for " + locale + ")");
    };
    if (const auto live = environment.find("SETUP_PROBE_LIVE_SPEECH"); live != environment.end() && live->second == "1") {
        auto models = std::make_shared<const WhisperSpeechModels>(
            folder / "whisper", WhisperSpeechModelsDependencies{
                                    .hubBase = base,
                                    .revision = SetupProbeFiles::whisperRevision,
                                    .pin = SetupProbeFiles::livePin(),
                                    .fetch = CurlFetch{}.fetch(),
                                    .loadCheck = loadsGgml,
                                    .sleep = noWait,
                                    .env = SystemEnv::host(),
                                });
        speech = SpeechService::over(std::make_shared<const LocalSpeechEngine>(
            SpeechPlatform::whisper(std::move(models)), std::make_shared<RecognizerLocaleCache>(), SpeechEngineLimits{},
            SystemEnv::host()));
    }

    WhisperModelChoice whisper{SetupProbeFiles::whisperModel, SetupProbeFiles::whisperPin(), std::nullopt};
    std::string whisperName(DeepTranscriptionModel::displayName);
    if (const auto own = WhisperModelChoice::of(environment); own.source) {
        whisper = own;
        whisperName = own.displayName();
    }
    const auto real = environment.find("SETUP_PROBE_REAL_WHISPER");
    const bool realWhisper = real != environment.end() && real->second == "1";
    const auto installerFor = [base, realWhisper, loadsGgml, noWait](const WhisperCatalogModel& model) {
        WhisperModelsDependencies installer = WhisperModelsDependencies::live(model, SystemEnv::host());
        installer.hubBase = base;
        if (!realWhisper) {
            installer.loadCheck = loadsGgml;
            installer.sleep = noWait;
        }
        return installer;
    };
    NaturalVoiceSetup::Services naturalVoices = NaturalVoiceSetup::Services::live(SystemEnv::host());
    naturalVoices.root = folder / "natural";
    naturalVoices.hub.base = base;
    naturalVoices.hub.loader = TinyPackLoader::loader();
    const auto pins = SetupProbeFiles::speakerPins();
    Setup::Services services{
        .speech = speech,
        .voices = VoiceSupport::over(std::move(naturalVoices), SystemEnv::host()),
        .speakers = SpeakerModelSetup({
            .directory = folder / "speakers",
            .pinned = pins,
            .download = SpeakerModelSetup::pinnedDownload(base, CurlFetch{}.fetch(), pins, processEnvironment(),
                                                          SystemEnv::host()),
            .loadCheck = accept,
            .engineName = "test-engine",
            .engineVersion = "1.0",
            .environment = processEnvironment(),
            .env = SystemEnv::host(),
        }),
        .whisper = WhisperModelSetup({
            .root = folder / "whisper",
            .model = whisper.model,
            .installer =
                {
                    .hubBase = base,
                    .revision = SetupProbeFiles::whisperRevision,
                    .pin = whisper.pin,
                    .fetch = CurlFetch{}.fetch(),
                    .loadCheck = loadsGgml,
                    .now = [] { return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()); },
                    .sleep = noWait,
                    .env = SystemEnv::host(),
                },
            .source = whisper.source,
            .displayName = whisperName,
            .installerFor = installerFor,
            .environment = environment,
        }),
        .tidyRoot = folder / "tidy",
        .tidyPin = {static_cast<std::int64_t>(SetupProbeFiles::tidyBody().size()),
                    SHA256::hex(SetupProbeFiles::tidyBody())},
        .tidyFetch = TidyModelFetch::over(base + SetupProbeFiles::tidyPath,
                                          static_cast<std::int64_t>(SetupProbeFiles::tidyBody().size()),
                                          CurlFetch{}.fetch()),
        .tidySeams = {.loadCheck = [](const std::filesystem::path&) {}, .sleep = noWait, .env = SystemEnv::host()},
    };
    return probe.run(arguments, "The probe.", std::make_unique<Setup>(std::move(services)));
}
