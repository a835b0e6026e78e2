// Runs `murmel setup` with its installers bound to test pins and a model hub
// on a loopback server, and to a scripted live recognizer:
//   setup_probe <hub base URL> <models folder> <setup arguments...>
// Speaker models go to <folder>/speakers, the Whisper model below
// <folder>/whisper, the Tidy Up model to <folder>/tidy. The recognizer knows
// en-US, installs any locale's assets at once and reports each installation
// on standard error.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Setup.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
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

    SpeechService speech;
    speech.defaultLocale = [](SpeechBackend, std::stop_token) { return std::string("en-US"); };
    speech.installAssets = [](const std::string& locale, SpeechBackend, std::stop_token) {
        Console::err("(assets installed for " + locale + ")");
    };
    const auto pins = SetupProbeFiles::speakerPins();
    const auto accept = [](const std::filesystem::path&, std::stop_token) {};
    Setup::Services services{
        .speech = speech,
        .voices = VoiceSupport::none(),
        .speakers = SpeakerModelSetup({
            .directory = folder / "speakers",
            .pinned = pins,
            .download = SpeakerModelSetup::pinnedDownload(base, CurlFetch{}.fetch(), pins, processEnvironment()),
            .loadCheck = accept,
            .engineName = "test-engine",
            .engineVersion = "1.0",
            .environment = processEnvironment(),
        }),
        .whisper = WhisperModelSetup({
            .root = folder / "whisper",
            .model = SetupProbeFiles::whisperModel,
            .installer =
                {
                    .hubBase = base,
                    .revision = SetupProbeFiles::whisperRevision,
                    .pin = SetupProbeFiles::whisperPin(),
                    .fetch = CurlFetch{}.fetch(),
                    .loadCheck = accept,
                    .now = [] { return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()); },
                    .sleep = [](BootClock::duration, std::stop_token) { return true; },
                },
        }),
        .tidyRoot = folder / "tidy",
        .tidyPin = {static_cast<std::int64_t>(SetupProbeFiles::tidyBody().size()),
                    SHA256::hex(SetupProbeFiles::tidyBody()), ""},
        .tidyFetch = TidyModelFetch::over(base + SetupProbeFiles::tidyPath,
                                          static_cast<std::int64_t>(SetupProbeFiles::tidyBody().size()),
                                          CurlFetch{}.fetch()),
        .tidySeams = {.loadCheck = [](const std::filesystem::path&) {},
                      .sleep = [](BootClock::duration, std::stop_token) { return true; }},
    };
    return probe.run(arguments, "The probe.", std::make_unique<Setup>(std::move(services)));
}
