#include "AurenCLI/Commands/Doctor.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenMeeting/Doctor/DoctorReport.hpp"
#include "SetupProbeFiles.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace DoctorTests {

using namespace testsupport;

// The tool's environment with every model folder inside `folder`, all empty.
std::map<std::string, std::string> emptySupportFolder(const TemporaryFolder& folder) {
    return {{"AUREN_SUPPORT_DIR", (folder / "support").string()},
            {"AUREN_DATA_DIR", (folder / "sessions").string()},
            {"AUREN_WHISPER_MODELS_DIR", ""},
            {"AUREN_TIDY_MODELS_DIR", ""}};
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string speakerHint = "Install speaker models with: murmel setup --speakers";
const std::string whisperHint = "Install the deep transcription model with: murmel setup --whisper (about 1.6 GB)";
const std::string tidyHint = "Install the Tidy Up model with: murmel setup --tidy-model (about 5.7 GB)";

TEST(DoctorCommand, JSONIsOneSortedDocumentThatDecodesBackEqual) {
    TemporaryFolder folder;
    const ToolRun run = runMurmel({"doctor", "--json"}, emptySupportFolder(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    const auto document = nlohmann::json::parse(run.out);  // the whole output is one document
    EXPECT_EQ(document["speakerModels"], "notInstalled");
    EXPECT_EQ(document["deepTranscriptionModel"], "notInstalled");
    EXPECT_EQ(document["tidyModel"], "notInstalled");
    EXPECT_FALSE(document.contains("contextSize"));
    EXPECT_EQ(document["sessionsDirectory"], (folder / "sessions").string());
    EXPECT_EQ(document["naturalVoices"], (nlohmann::json{{"english", "notInstalled"}, {"french", "notInstalled"}}));
    // Keys in sorted order: the first key of each line at the top level.
    std::vector<std::string> keys;
    for (const auto& line : linesOf(run.out)) {
        if (line.rfind("  \"", 0) == 0) keys.push_back(line.substr(3, line.find('"', 3) - 3));
    }
    EXPECT_EQ(keys.size(), document.size());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    const DoctorReport report = AurenJSON::decode<DoctorReport>(run.out);
    EXPECT_EQ(nlohmann::json(report), document);
}

TEST(DoctorCommand, TextReportEndsWithTheHintsForWhatIsMissing) {
    TemporaryFolder folder;
    const ToolRun run = runMurmel({"doctor", "--locale", "xx-YY"}, emptySupportFolder(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines.front(), "Murmel — local capability report");
    EXPECT_EQ(lines[1].rfind("System: ", 0), 0u) << lines[1];
    EXPECT_TRUE(holds(lines, "Speaker models: not installed")) << run.out;
    EXPECT_TRUE(holds(lines, "Tidy Up model (Qwen3.5 9B): not installed")) << run.out;
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"No live recognizer supports xx-YY.", speakerHint, whisperHint, tidyHint}));
}

TEST(DoctorCommand, AWhisperInstallRunningInAnotherProcessIsDownloadingWithoutAHint) {
    TemporaryFolder folder;
    const auto whisperRoot = folder / "whisper";
    fs::create_directories(whisperRoot);
    const auto lockFile = whisperRoot / ("." + std::string(DeepTranscriptionModel::name) + ".install.lock");
    ToolProcess holder("/usr/bin/flock", {"-x", lockFile.string(), "-c", "echo held; exec cat"});
    ASSERT_NE(holder.outputUntil("held").find("held"), std::string::npos);
    auto environment = emptySupportFolder(folder);
    environment["AUREN_WHISPER_MODELS_DIR"] = whisperRoot.string();
    const ToolRun run = runMurmel({"doctor"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    EXPECT_TRUE(holds(lines, "Deep transcription model (Whisper large-v3 turbo): downloading")) << run.out;
    EXPECT_FALSE(holds(lines, whisperHint)) << run.out;
    EXPECT_TRUE(holds(lines, tidyHint)) << run.out;
}

// Sources that answer with fixed values; each test changes what it needs.
DoctorSources fixedSources() {
    DoctorSources sources;
    sources.speech.capabilities = [](SpeechBackend backend, std::stop_token) {
        return backend == SpeechBackend::speech
                   ? SpeechCapabilities{backend, true, {"en-US", "fr-FR"}, {"en-US"}}
                   : SpeechCapabilities{backend, true, {"de-DE", "en-US"}, {}};
    };
    sources.speech.assetStatusOrUnknown = [](const std::string& locale, SpeechBackend backend, std::stop_token) {
        return locale + (backend == SpeechBackend::speech ? "/speech" : "/dictation");
    };
    sources.voices = VoiceSupport::none();
    sources.environment = {{"LANGUAGE", "fr_CA"}};
    sources.operatingSystem = [] { return std::string("Debian GNU/Linux 12 (bookworm)"); };
    sources.microphone = [] { return std::string("authorized"); };
    sources.systemAudio = [] { return true; };
    sources.accessibility = [] { return false; };
    sources.localModel = [] { return LocalModelState{"unavailable (not installed)", std::nullopt}; };
    sources.speakerModels = [] { return ModelInstallStatus::verified(); };
    sources.deepTranscriptionModel = [] { return DeepModelStatus::installed; };
    sources.tidyModel = [] { return DeepModelStatus::installed; };
    sources.sessionsDirectory = [] { return std::string("/sessions"); };
    return sources;
}

TEST(DoctorFindings, OneDamagedSpeakerFileIsCountedAndHinted) {
    TemporaryFolder folder;
    const auto directory = folder / "speakers";
    const auto pins = SetupProbeFiles::speakerPins();
    const auto repository = DiarizationModels::repoFolder(directory);
    fs::create_directories(repository / "weights");
    writeFile(repository / std::string(DiarizationModels::revisionMarkerName), std::string(DiarizationModels::revision));
    for (const auto& [path, body] : SetupProbeFiles::speakerFiles()) writeFile(repository / path, body);
    writeFile(repository / "config.json", "{}");  // one file no longer matches its pin

    DoctorSources sources = fixedSources();
    sources.speakerModels = [&] { return DiarizationModels::status(directory, pins); };
    const auto findings = Doctor::gather(sources, std::nullopt);
    EXPECT_EQ(findings.report.speakerModels, "damaged");
    const auto lines = Doctor::textLines(findings);
    EXPECT_TRUE(holds(lines, "Speaker models: damaged (1 file)"));
    EXPECT_EQ(lines.back(), speakerHint);
}

TEST(DoctorFindings, TheReportFollowsItsSources) {
    DoctorSources sources = fixedSources();
    sources.localModel = [] { return LocalModelState{"available", 32768}; };
    sources.deepTranscriptionModel = [] { return DeepModelStatus::downloading; };
    const auto findings = Doctor::gather(sources, std::nullopt);
    const DoctorReport& report = findings.report;
    // The user's French (Canada) finds the speech back end's French locale.
    EXPECT_EQ(report.locale, "fr-FR");
    EXPECT_EQ(report.speechAssetStatus, "fr-FR/speech");
    EXPECT_EQ(report.dictationAssetStatus, "fr-FR/dictation");
    EXPECT_EQ(report.contextSize, 32768);
    EXPECT_EQ(report.speakerModels, "verified");
    EXPECT_EQ(Doctor::textLines(findings),
              (std::vector<std::string>{
                  "Murmel — local capability report",
                  "System: Debian GNU/Linux 12 (bookworm)",
                  "Microphone: authorized",
                  "Screen/system audio permission: granted",
                  "Accessibility: not granted",
                  "On-device language model: available",
                  "Model context: 32768 tokens",
                  "Available voices: 0",
                  "speech: available; installed locales: en-US",
                  "dictation: available; installed locales: ",
                  "fr-FR configured assets: speech=fr-FR/speech, dictation=fr-FR/dictation",
                  "Sessions: /sessions",
                  "Speaker models: verified",
                  "Deep transcription model (Whisper large-v3 turbo): downloading",
                  "Natural voices (English): not installed",
                  "Natural voices (French): not installed",
                  "Tidy Up model (Qwen3.5 9B): installed",
                  "Install transcription assets with: murmel setup --locale fr-FR",
              }));
    // No context size while the model is unavailable, and no line for it.
    sources.localModel = [] { return LocalModelState{"unavailable (not installed)", std::nullopt}; };
    const auto unavailable = Doctor::gather(sources, std::nullopt);
    EXPECT_FALSE(nlohmann::json(unavailable.report).contains("contextSize"));
    for (const auto& line : Doctor::textLines(unavailable)) EXPECT_EQ(line.rfind("Model context", 0), std::string::npos);
}

TEST(DoctorFindings, TheLocaleHintNamesTheBackEndThatKnowsTheLocale) {
    const struct {
        const char* locale;
        std::vector<std::string> speech;
        std::vector<std::string> dictation;
        std::string speechAssets;
        std::string dictationAssets;
        std::string hint;
    } cases[] = {
        {"en-US", {"en-US"}, {"en-US"}, "supported", "supported",
         "Install transcription assets with: murmel setup --locale en-US"},
        {"en_us", {"en-US"}, {}, "unknown", "unknown",
         "Install transcription assets with: murmel setup --locale en_us"},
        {"de-DE", {"en-US"}, {"de-DE"}, "unknown", "supported",
         "Install transcription assets with: murmel setup --locale de-DE --backend dictation"},
        // A language the lists hold in another region, or without one.
        {"fr", {"en-US", "fr-CA", "fr-FR"}, {"en-US"}, "supported", "supported",
         "Install transcription assets with: murmel setup --locale fr"},
        {"en-AU", {"fr-FR"}, {"en-US"}, "unknown", "supported",
         "Install transcription assets with: murmel setup --locale en-AU --backend dictation"},
        {"de-AT", {"de-DE"}, {"de-AT"}, "supported", "supported",
         "Install transcription assets with: murmel setup --locale de-AT --backend dictation"},
        // Nothing to install for assets already there.
        {"en-US", {"en-US"}, {"en-US"}, "installed", "supported", "Transcription assets for en-US are installed."},
        {"en-CA", {"en-CA", "en-US"}, {"en-US"}, "installed", "installed",
         "Transcription assets for en-CA are installed."},
        {"de-DE", {"en-US"}, {"de-DE"}, "unknown", "installed",
         "Transcription assets for de-DE are installed for dictation."},
        {"en-US", {"en-US"}, {"en-US"}, "downloading", "installed",
         "Install transcription assets with: murmel setup --locale en-US"},
        {"xx-YY", {"en-US"}, {"de-DE"}, "unknown", "unknown", "No live recognizer supports xx-YY."},
        {"xx-YY", {"en-US"}, {}, "unknown", "unknown",
         "Language lists are incomplete; retry doctor for an installation command."},
        {"xx-YY", {}, {}, "unknown", "unknown",
         "Language lists are incomplete; retry doctor for an installation command."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale + (" " + c.speechAssets) + " " + c.dictationAssets);
        DoctorReport report;
        report.locale = c.locale;
        report.speech.supportedLocales = c.speech;
        report.dictation.supportedLocales = c.dictation;
        report.speechAssetStatus = c.speechAssets;
        report.dictationAssetStatus = c.dictationAssets;
        EXPECT_EQ(Doctor::localeHint(report), c.hint);
    }
}

TEST(DoctorFindings, TheSystemNameComesFromOSRelease) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\n", "Fedora"},
        {"PRETTY_NAME='Single quoted \\ kept'\n", "Single quoted \\ kept"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"PRETTY_NAME=\nNAME=Arch\n", "Arch"},
        {"", "Linux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DoctorSources::operatingSystemName(c.text), c.name);
    }
}

}  // namespace DoctorTests
}  // namespace auren
