/*
 * Checks the doctor report at two levels. The DoctorCommand tests run the tool through runMurmel
 * with a prepared environment and read its exit status and output, so they cover argument
 * handling, real probes and printing together. The DoctorFindings tests stay in process: most
 * replace some functions of a DoctorSources, pass it to Doctor::gather, and compare the resulting
 * report, its JSON and Doctor::textLines, while two call a single function directly. Text is
 * matched by whole lines in most places, so wording, punctuation and sizes are part of what is
 * tested. Temporary folders, sound servers and displays are owned by the test or table row that
 * needs them and must outlive the runs that use them.
 */
#include "AurenCLI/Commands/Doctor.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <optional>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"
#include "SetupProbeFiles.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TinyWhisperModel.hpp"
#include "Support/XvfbServer.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace DoctorTests {

using namespace testsupport;

// The tool's environment with every model folder inside `folder`, all empty.
std::map<std::string, std::string> emptySupportFolder(const TemporaryFolder& folder) {
    // The paths lie under `folder`, so the TemporaryFolder must stay alive until the last run that
    // uses this map. The map is returned by value, and tests add, replace or erase entries before
    // a run without touching each other.
    return {{"AUREN_SUPPORT_DIR", (folder / "support").string()},
            {"AUREN_DATA_DIR", (folder / "sessions").string()},
            {"AUREN_WHISPER_MODELS_DIR", ""},
            {"AUREN_TIDY_MODELS_DIR", ""}};
}

// Compares whole lines, not prefixes. This matters for the hints: the hint for a model file of the
// user's own is the beginning of `whisperHint`, and a prefix search would take one for the other.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The hint lines as the report prints them, shared by the process tests and the in-process ones. A
// change of wording or of a stated size in the report has to be made here too, and the checks that
// a hint is absent would pass unnoticed with an outdated text.
const std::string speakerHint = "Install speaker models with: murmel setup --speakers";
// This is the hint for the built-in model, with its download size. With a model file of the user's
// own the line ends after `--whisper`.
const std::string whisperHint = "Install the deep transcription model with: murmel setup --whisper (about 1.6 GB)";
const std::string tidyHint = "Install the Tidy Up model with: murmel setup --tidy-model (about 5.7 GB)";

// Covers the machine-readable form from outside: one parseable document, expected values for an
// installation with no models, keys in order, and a round trip through DoctorReport.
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
    // Nothing is installed, so there is no context size to tell. The key is then left out rather
    // than written as null, and a reader has to treat it as optional.
    EXPECT_FALSE(document.contains("contextSize"));
    EXPECT_EQ(document["sessionsDirectory"], (folder / "sessions").string());
    EXPECT_EQ(document["naturalVoices"], (nlohmann::json{{"english", "notInstalled"}, {"french", "notInstalled"}}));
    // Keys in sorted order: the first key of each line at the top level.
    std::vector<std::string> keys;
    // The order has to be read from the raw text, because the parsed document sorts its keys
    // itself and would hide a wrong order. A top-level key follows exactly two spaces, while
    // nested keys are indented further and fail the prefix test. For `  "locale": ...` the name
    // starts at 3 and its closing quote is at 9, so six characters are taken.
    for (const auto& line : linesOf(run.out)) {
        if (line.rfind("  \"", 0) == 0) keys.push_back(line.substr(3, line.find('"', 3) - 3));
    }
    // Guards the check after it. If the indentation changed, no line would match, `keys` would be
    // empty, and an empty list counts as sorted.
    EXPECT_EQ(keys.size(), document.size());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Decodes the printed text and encodes it again. A field that is written but not read back, or
    // read under another key, would make the two documents differ.
    const DoctorReport report = AurenJSON::decode<DoctorReport>(run.out);
    EXPECT_EQ(nlohmann::json(report), document);
}

// Uses a locale that no recognizer knows, so the locale line takes its "no recognizer" form and is
// followed by one hint for each of the three missing models.
TEST(DoctorCommand, TextReportEndsWithTheHintsForWhatIsMissing) {
    TemporaryFolder folder;
    const ToolRun run = runMurmel({"doctor", "--locale", "xx-YY"}, emptySupportFolder(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    // Must stop the test when it fails: `lines[1]` and `lines.end() - 4` below are undefined on a
    // shorter list.
    ASSERT_GE(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines.front(), "Murmel — local capability report");
    EXPECT_EQ(lines[1].rfind("System: ", 0), 0u) << lines[1];
    EXPECT_TRUE(holds(lines, "Speaker models: not installed")) << run.out;
    EXPECT_TRUE(holds(lines, "Tidy Up model (Qwen3.5 9B): not installed")) << run.out;
    // Comparing the last four lines as one list fixes their order as well: the locale first, then
    // speakers, deep transcription and Tidy Up, with nothing after them.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"No live recognizer supports xx-YY.", speakerHint, whisperHint, tidyHint}));
}

// An install is recognized by its lock being held, not by files on disk: the model folder here has
// nothing but the lock file.
TEST(DoctorCommand, AWhisperInstallRunningInAnotherProcessIsDownloadingWithoutAHint) {
    TemporaryFolder folder;
    const auto whisperRoot = folder / "whisper";
    fs::create_directories(whisperRoot);
    // The name has to match the one the installer locks, a dot, the model's name and
    // `.install.lock` directly in the model folder. With another name the tool would find no lock
    // held and report the model as not installed.
    const auto lockFile = whisperRoot / ("." + std::string(DeepTranscriptionModel::name) + ".install.lock");
    // flock creates the file if needed, takes the exclusive lock and then runs the shell command,
    // so `held` is printed after the lock is taken. `exec cat` then waits on its input and keeps
    // the lock for as long as `holder` lives, which has to be past the doctor run.
    ToolProcess holder("/usr/bin/flock", {"-x", lockFile.string(), "-c", "echo held; exec cat"});
    // Waiting for the word removes a race: without it the doctor could look before flock has the
    // lock.
    ASSERT_NE(holder.outputUntil("held").find("held"), std::string::npos);
    auto environment = emptySupportFolder(folder);
    environment["AUREN_WHISPER_MODELS_DIR"] = whisperRoot.string();
    const ToolRun run = runMurmel({"doctor"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    EXPECT_TRUE(holds(lines, "Deep transcription model (Whisper large-v3 turbo): downloading")) << run.out;
    EXPECT_FALSE(holds(lines, whisperHint)) << run.out;
    // The hint for the other missing model remains, which shows that the running install silences
    // its own hint and not the whole list.
    EXPECT_TRUE(holds(lines, tidyHint)) << run.out;
}

// `text` with every run of white space made one space (help is wrapped to the terminal).
std::string oneLine(const std::string& text) {
    // White space at the very start is dropped, since `joined` is still empty, while a run at the
    // end leaves one space. For example `model,\n    Whisper  base` becomes `model, Whisper base`,
    // so a phrase can be found wherever the help text was wrapped.
    std::string joined;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (joined.empty() || joined.back() == ' ')) continue;
        joined += space ? ' ' : c;
    }
    return joined;
}

// The runs share one folder and depend on their order: the doctor before setup, setup itself, the
// doctor after it, the help, and last the doctor without the variable.
TEST(DoctorCommand, TheDoctorAndTheHelpNameTheModelFileOfTheUsersOwnNotTheBuiltInOne) {
    TemporaryFolder folder;
    const fs::path own = folder / "ggml-base.bin";
    TinyWhisperModel::write(own);
    auto environment = emptySupportFolder(folder);
    environment["AUREN_WHISPER_MODEL_FILE"] = own.string();
    // Has no size, unlike `whisperHint`, as the file is already on the user's disk and nothing is
    // downloaded.
    const std::string ownHint = "Install the deep transcription model with: murmel setup --whisper";

    const ToolRun before = runMurmel({"doctor"}, environment);
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_TRUE(holds(linesOf(before.out), "Deep transcription model (Whisper base): not installed")) << before.out;
    EXPECT_TRUE(holds(linesOf(before.out), ownHint)) << before.out;
    // Searches the whole output, so the built-in model's name may not slip into any other line
    // either.
    EXPECT_EQ(before.out.find("large-v3"), std::string::npos) << before.out;

    // Changes the state for the runs below: the model goes from not installed to installed in the
    // same folders.
    const ToolRun setup = runMurmel({"setup", "--whisper"}, environment);
    ASSERT_EQ(setup.status, 0) << setup.err;
    // `at` throws when the line is missing, which the test framework reports as a failure;
    // indexing with brackets would be undefined there.
    EXPECT_EQ(linesOf(setup.out).at(0), "Ready: deep transcription model (Whisper base, whisper.cpp).");
    // The file is the user's: no one else's conversion is credited for it.
    EXPECT_EQ(linesOf(setup.out).at(1),
              "Whisper by OpenAI (MIT), in a whisper.cpp model file of your own; see THIRD_PARTY_NOTICES.md.");

    const ToolRun after = runMurmel({"doctor"}, environment);
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(holds(linesOf(after.out), "Deep transcription model (Whisper base): installed")) << after.out;
    EXPECT_FALSE(holds(linesOf(after.out), ownHint)) << after.out;

    const ToolRun help = runMurmel({"session", "deep-transcribe", "--help"}, environment);
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_NE(oneLine(help.out).find("deep transcription model, Whisper base, run by whisper.cpp"), std::string::npos)
        << help.out;

    // Without the variable the built-in model is named again.
    environment.erase("AUREN_WHISPER_MODEL_FILE");
    // The folder still holds what setup installed from the user's file, yet the built-in model is
    // reported as not installed. One model's installation must not count for the other.
    const ToolRun builtIn = runMurmel({"doctor"}, environment);
    ASSERT_EQ(builtIn.status, 0) << builtIn.err;
    EXPECT_TRUE(holds(linesOf(builtIn.out), "Deep transcription model (Whisper large-v3 turbo): not installed"))
        << builtIn.out;
    EXPECT_TRUE(holds(linesOf(builtIn.out), whisperHint)) << builtIn.out;
}

// The part of the line that begins with `start`; empty when none does.
std::string lineAfter(const std::vector<std::string>& lines, const std::string& start) {
    // The first match wins. `rfind` with position 0 can match only at the beginning of the line,
    // so a label in the middle of another line is not taken. A line that is nothing but `start`
    // also gives an empty result, and callers treat both cases as a failure.
    for (const auto& line : lines) {
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
    }
    return {};
}

// What a report says that no other line of it may contradict: a locale's
// install command never beside its installed assets, "no live recognizer"
// never beside assets a recognizer offers, the sound server and the display
// named where they are missing, and no permission this system does not have.
void expectLinesAgree(const std::vector<std::string>& lines, bool soundServer, bool display) {
    // The two states are collected in a first pass, because the hints are judged against them in a
    // second one. An ASSERT in here leaves this function but not the calling test, which goes on
    // to its own remaining steps.
    std::string speechAssets;
    std::string dictationAssets;
    for (const auto& line : lines) {
        const auto assets = line.find(" configured assets: speech=");
        if (assets == std::string::npos) continue;
        const auto comma = line.find(", dictation=", assets);
        ASSERT_NE(comma, std::string::npos) << line;
        // From `fr configured assets: speech=supported, dictation=supported` the text between the
        // first label and the comma gives the speech state, and the rest of the line after the
        // second label gives the dictation state.
        const auto speechStart = assets + std::string(" configured assets: speech=").size();
        speechAssets = line.substr(speechStart, comma - speechStart);
        dictationAssets = line.substr(comma + std::string(", dictation=").size());
    }
    // Without this stop, a report lacking the assets line would pass the install check below,
    // since an empty state is also different from `installed`.
    ASSERT_FALSE(speechAssets.empty());
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        if (line.rfind("Install transcription assets with: ", 0) == 0) {
            // The end of the command tells which back end it installs for, and so which state it
            // must not contradict. `murmel setup --locale fr` is judged by the speech state, the
            // same command with the suffix by the dictation state.
            const bool dictation = line.ends_with(" --backend dictation");
            EXPECT_NE(dictation ? dictationAssets : speechAssets, "installed");
        }
        if (line.rfind("No live recognizer supports ", 0) == 0) {
            for (const auto& state : {speechAssets, dictationAssets}) {
                // Any other state, such as `supported` or `downloading`, would mean that a
                // recognizer does know the locale.
                EXPECT_TRUE(state == "unknown" || state == "unsupported") << state;
            }
        }
        EXPECT_EQ(line.find("not granted"), std::string::npos);
        EXPECT_NE(line.rfind("Accessibility:", 0), 0u);
    }
    const std::string noServer = "no PulseAudio or PipeWire sound server answers";
    for (const std::string start : {"Microphone: ", "System audio: "}) {
        const std::string state = lineAfter(lines, start);
        EXPECT_FALSE(state.empty()) << start;
        // Compares two truth values, so it works both ways: the message must be there when the
        // server is missing and must not be there when it is running.
        EXPECT_EQ(state.find(noServer) != std::string::npos, !soundServer) << start << state;
    }
    for (const std::string start : {"Screen capture: ", "Synthetic typing: "}) {
        const std::string state = lineAfter(lines, start);
        EXPECT_FALSE(state.empty()) << start;
        // The same two-way check. The phrase searched for does not occur in messages about a
        // display that exists but lacks something, such as `X11 display :7 has no XTEST
        // extension`.
        EXPECT_EQ(state.find("no X11 display") != std::string::npos, !display) << start << state;
    }
}

// Runs the tool against real servers, started or left out row by row. Each row is checked for its
// own expected lines and then for contradictions among all lines of its report.
TEST(DoctorCommand, EveryLineAgreesWithTheOthers) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // Decides both what is set up for the row and what expectLinesAgree demands of the report;
        // `display` does the same for the X11 server.
        bool soundServer;
        bool display;
        // Lines the report holds; "{display}" stands for the X11 display's name.
        std::vector<std::string> lines;
    } rows[] = {
        {"en-US installed", {"doctor", "--locale", "en-US"}, true, true,
         {"Microphone: authorized", "System audio: available (the default output's monitor)",
          "Screen capture: available (X11 display {display})",
          "Synthetic typing: available (XTEST on X11 display {display})",
          "en-US configured assets: speech=installed, dictation=installed",
          "Transcription assets for en-US are installed."}},
        {"fr", {"doctor", "--locale", "fr"}, true, true,
         {"fr configured assets: speech=supported, dictation=supported",
          "Install transcription assets with: murmel setup --locale fr"}},
        {"no sound server", {"doctor", "--locale", "en-US"}, false, true,
         {"Microphone: unknown (no PulseAudio or PipeWire sound server answers)",
          "System audio: unknown (no PulseAudio or PipeWire sound server answers)"}},
        {"no display", {"doctor", "--locale", "en-US"}, true, false,
         {"Screen capture: unavailable (no X11 display: DISPLAY is not set)",
          "Synthetic typing: unavailable (no X11 display: DISPLAY is not set)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        auto environment = emptySupportFolder(folder);
        // Set for each row because a Wayland session makes the screen capture line say unavailable
        // even when the display opens.
        environment["XDG_SESSION_TYPE"] = "";
        // Lives until the end of the row, so the server is up during the whole run and is gone
        // before the next row, which may need it absent.
        std::optional<PrivatePulseServer> pulse;
        if (row.soundServer) {
            pulse.emplace();
        } else {
            // Points to a socket in the fresh folder that nothing creates, so connecting fails
            // even if the machine running the tests has a sound server.
            environment["PULSE_SERVER"] = "unix:" + (folder / "no-server").string();
        }
        std::optional<XvfbServer> xvfb;
        if (row.display) {
            xvfb.emplace();
        } else {
            environment["DISPLAY"] = "";
        }
        // Remembers how many results the test has recorded so far. Passing expectations record
        // none, so a higher number after the row means that something in it failed.
        const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int failuresBefore = result->total_part_count();
        const ToolRun run = runMurmel(row.arguments, environment);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = linesOf(run.out);
        // Takes a copy of each line, because the placeholder is replaced in it.
        for (std::string expected : row.lines) {
            const auto mark = expected.find("{display}");
            // 9 is the length of `{display}`. With a display named `:7`, `(X11 display {display})`
            // becomes `(X11 display :7)`. The name is known only once the server has started, so
            // the table cannot hold it.
            if (mark != std::string::npos) expected.replace(mark, 9, xvfb ? xvfb->display() : "");
            EXPECT_TRUE(holds(lines, expected)) << expected;
        }
        expectLinesAgree(lines, row.soundServer, row.display);
        // Prints the full report once for a failed row, after all its checks, instead of attaching
        // it to each failure.
        if (result->total_part_count() != failuresBefore) std::cerr << row.name << ":\n" << run.out;
    }
}

// Sources that answer with fixed values; each test changes what it needs.
DoctorSources fixedSources() {
    // The defaults describe a machine where the models are installed, so no model hint appears
    // unless a test changes a source. Functions that tests put in later often capture locals by
    // reference and must be used while those locals live.
    DoctorSources sources;
    sources.speech.capabilities = [](SpeechBackend backend, std::stop_token) {
        // The first list holds the supported locales, the second the installed ones. Speech
        // supports French but has just English installed; dictation supports two locales with none
        // installed, which gives a line ending in an empty list.
        return backend == SpeechBackend::speech
                   ? SpeechCapabilities{backend, true, {"en-US", "fr-FR"}, {"en-US"}}
                   : SpeechCapabilities{backend, true, {"de-DE", "en-US"}, {}};
    };
    sources.speech.assetStatusOrUnknown = [](const std::string& locale, SpeechBackend backend, std::stop_token) {
        // Echoes the question instead of giving a real state, so that a test can see which locale
        // and back end were asked about: `fr-FR/speech` proves that the resolved locale was used,
        // not the raw setting.
        return locale + (backend == SpeechBackend::speech ? "/speech" : "/dictation");
    };
    sources.voices = VoiceSupport::none();
    // LANGUAGE decides the locale when gather is given none, and DISPLAY is the name that the
    // screen and typing lines repeat.
    sources.environment = {{"LANGUAGE", "fr_CA"}, {"DISPLAY", ":7"}};
    sources.operatingSystem = [] { return std::string("Debian GNU/Linux 12 (bookworm)"); };
    sources.microphone = [] { return std::string("authorized"); };
    sources.systemAudio = [] { return true; };
    sources.display = [] { return true; };
    sources.screenCapture = [] { return true; };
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
    // The marker is written along with the files so that the installation differs from a complete
    // one in a single respect, the file spoiled below.
    writeFile(repository / std::string(DiarizationModels::revisionMarkerName), std::string(DiarizationModels::revision));
    for (const auto& [path, body] : SetupProbeFiles::speakerFiles()) writeFile(repository / path, body);
    writeFile(repository / "config.json", "{}");  // one file no longer matches its pin

    DoctorSources sources = fixedSources();
    // Captures the folder and the pins by reference; both outlive the gather call, which is where
    // the function is needed.
    sources.speakerModels = [&] { return DiarizationModels::status(directory, pins, testsupport::testEnv()); };
    const auto findings = Doctor::gather(sources, std::nullopt);
    EXPECT_EQ(findings.report.speakerModels, "damaged");
    const auto lines = Doctor::textLines(findings);
    EXPECT_TRUE(holds(lines, "Speaker models: damaged (1 file)"));
    // The speaker hint comes last because the fixed sources report the two other models as
    // installed, which leaves no hints after it.
    EXPECT_EQ(lines.back(), speakerHint);
}

TEST(DoctorFindings, TheReportFollowsItsSources) {
    DoctorSources sources = fixedSources();
    sources.localModel = [] { return LocalModelState{"available", 32768}; };
    sources.deepTranscriptionModel = [] { return DeepModelStatus::downloading; };
    // No locale is passed, so it is derived from the environment. `fr_CA` is in neither supported
    // list, and the same language in another region is accepted.
    const auto findings = Doctor::gather(sources, std::nullopt);
    const DoctorReport& report = findings.report;
    // The user's French (Canada) finds the speech back end's French locale.
    EXPECT_EQ(report.locale, "fr-FR");
    EXPECT_EQ(report.speechAssetStatus, "fr-FR/speech");
    EXPECT_EQ(report.dictationAssetStatus, "fr-FR/dictation");
    EXPECT_EQ(report.contextSize, 32768);
    EXPECT_EQ(report.speakerModels, "verified");
    // Comparing the complete list fixes the order and also shows what is absent: no hint for the
    // model that is downloading nor for those installed. The install command appears because the
    // echoed state `fr-FR/speech` is not `installed`.
    EXPECT_EQ(Doctor::textLines(findings),
              (std::vector<std::string>{
                  "Murmel — local capability report",
                  "System: Debian GNU/Linux 12 (bookworm)",
                  "Microphone: authorized",
                  "System audio: available (the default output's monitor)",
                  "Screen capture: available (X11 display :7)",
                  "Synthetic typing: unavailable (X11 display :7 has no XTEST extension)",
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
    // The missing value has to drop out of the JSON as well as out of the text.
    EXPECT_FALSE(nlohmann::json(unavailable.report).contains("contextSize"));
    for (const auto& line : Doctor::textLines(unavailable)) EXPECT_EQ(line.rfind("Model context", 0), std::string::npos);
}

// The text shortens the locale lists for a human reader in two ways, by counting a long one and by
// referring back to a repeated one, while the JSON stays complete.
TEST(DoctorFindings, ALongOrRepeatedListOfLocalesIsCountedOnce) {
    std::vector<std::string> many;
    // Ten locales, more than a line names. The first eight are printed after the total and the
    // rest are counted, 10 - 8 = 2, hence `and 2 more`.
    for (const char* language : {"af", "ar", "de", "en", "es", "fr", "it", "ja", "ko", "nl"}) {
        many.push_back(std::string(language) + "-ZZ");
    }
    const struct {
        const char* name;
        std::vector<std::string> speech;
        std::vector<std::string> dictation;
        std::string speechLine;
        std::string dictationLine;
    } cases[] = {
        {"short lists of their own", {"en-US", "fr-FR"}, {"de-DE"}, "speech: available; installed locales: en-US, fr-FR",
         "dictation: available; installed locales: de-DE"},
        {"the same list twice", {"en-US", "fr-FR"}, {"en-US", "fr-FR"},
         "speech: available; installed locales: en-US, fr-FR",
         "dictation: available; installed locales: the same as speech"},
        {"a long list", many, {},
         "speech: available; installed locales: 10 (af-ZZ, ar-ZZ, de-ZZ, en-ZZ, es-ZZ, fr-ZZ, it-ZZ, ja-ZZ and 2 more; "
         "murmel doctor --json lists them)",
         "dictation: available; installed locales: "},
    };
    for (const auto& c : cases) {
        DoctorSources sources = fixedSources();
        sources.speech.capabilities = [&](SpeechBackend backend, std::stop_token) {
            // Each list is given as both supported and installed, since the line under test shows
            // the installed ones.
            return backend == SpeechBackend::speech ? SpeechCapabilities{backend, true, c.speech, c.speech}
                                                    : SpeechCapabilities{backend, true, c.dictation, c.dictation};
        };
        const auto findings = Doctor::gather(sources, std::nullopt);
        const auto lines = Doctor::textLines(findings);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.speechLine), lines.end()) << c.name;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.dictationLine), lines.end()) << c.name;
        // The JSON keeps every locale.
        EXPECT_EQ(nlohmann::json(findings.report).at("speech").at("installedLocales"), nlohmann::json(c.speech))
            << c.name;
    }
}

// The cases fix an order of choice. Speech is preferred when both back ends know the locale, but
// an exact match in dictation beats another region in speech: `de-AT` with speech `de-DE` and
// dictation `de-AT` yields the dictation command. If neither knows the language, an empty list
// makes the answer incomplete rather than a refusal.
TEST(DoctorFindings, TheLocaleHintNamesTheBackEndThatKnowsTheLocale) {
    const struct {
        const char* locale;
        std::vector<std::string> speech;
        std::vector<std::string> dictation;
        std::string speechAssets;
        std::string dictationAssets;
        // The command repeats the locale as the user wrote it: `en_us` matches `en-US` but stays
        // `en_us` in the hint.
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
        // The inner parentheses make a std::string first; adding the plain character pointer and
        // the literal directly would not compile. Several cases share a locale, so the two states
        // are part of the trace.
        SCOPED_TRACE(c.locale + (" " + c.speechAssets) + " " + c.dictationAssets);
        // The report is filled by hand, without gather, so that combinations such as speech
        // `downloading` beside dictation `installed` can be set directly. There the chosen speech
        // back end still lacks its assets, and the install command stays.
        DoctorReport report;
        report.locale = c.locale;
        report.speech.supportedLocales = c.speech;
        report.dictation.supportedLocales = c.dictation;
        report.speechAssetStatus = c.speechAssets;
        report.dictationAssetStatus = c.dictationAssets;
        EXPECT_EQ(Doctor::localeHint(report), c.hint);
    }
}

// Each case sets the raw probe answers and expects the text and the JSON to draw the same
// conclusion from them.
TEST(DoctorFindings, TheSoundAndDisplayLinesAndTheJSONComeFromTheSameFacts) {
    const struct {
        const char* name;
        std::string microphone;
        // What the probe answers, as opposed to `systemAudioPermission`, which is what the report
        // must conclude. In the case without a sound server the probe says true and the report
        // still says false.
        bool monitor;
        Environment environment;
        // Whether the display opens is asked apart from whether its screen can be read and whether
        // it has XTEST, because each failure has its own wording.
        bool opens;
        bool screen;
        bool xtest;
        std::vector<std::string> lines;
        bool systemAudioPermission;
        bool accessibilityPermission;
    } cases[] = {
        {"all there", "authorized", true, {{"DISPLAY", ":0"}}, true, true, true,
         {"Microphone: authorized", "System audio: available (the default output's monitor)",
          "Screen capture: available (X11 display :0)", "Synthetic typing: available (XTEST on X11 display :0)"},
         true, true},
        // A monitor or XTEST the probes would report is no use without the
        // sound server or the display.
        {"no sound server", "unknown", true, {{"DISPLAY", ":0"}}, true, true, true,
         {"Microphone: unknown (no PulseAudio or PipeWire sound server answers)",
          "System audio: unknown (no PulseAudio or PipeWire sound server answers)"},
         false, true},
        {"refused, no monitor", "denied", false, {{"DISPLAY", ":0"}}, true, true, true,
         {"Microphone: denied", "System audio: unavailable (no monitor of the default output can be recorded)"}, false,
         true},
        {"no display", "authorized", true, {}, true, true, true,
         {"Screen capture: unavailable (no X11 display: DISPLAY is not set)",
          "Synthetic typing: unavailable (no X11 display: DISPLAY is not set)"},
         true, false},
        {"a display that does not open", "authorized", true, {{"DISPLAY", ":5"}}, false, true, true,
         {"Screen capture: unavailable (X11 display :5 cannot be opened)",
          "Synthetic typing: unavailable (X11 display :5 cannot be opened)"},
         true, false},
        {"Wayland", "authorized", true, {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, true, false, true,
         {"Screen capture: unavailable (a Wayland session: only an X11 session's screen can be captured)",
          "Synthetic typing: available (XTEST on X11 display :0)"},
         true, true},
        {"no XTEST, unreadable screen", "authorized", true, {{"DISPLAY", ":0"}}, true, false, false,
         {"Screen capture: unavailable (the screen of X11 display :0 cannot be read)",
          "Synthetic typing: unavailable (X11 display :0 has no XTEST extension)"},
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DoctorSources sources = fixedSources();
        sources.microphone = [&] { return c.microphone; };
        sources.systemAudio = [&] { return c.monitor; };
        // Replaces the whole map, so the default LANGUAGE and DISPLAY are gone. The case without a
        // display relies on this, and the locale is therefore passed to gather explicitly.
        sources.environment = c.environment;
        sources.display = [&] { return c.opens; };
        sources.screenCapture = [&] { return c.screen; };
        sources.accessibility = [&] { return c.xtest; };
        const auto findings = Doctor::gather(sources, std::string("en-US"));
        const auto lines = Doctor::textLines(findings);
        for (const auto& line : c.lines) EXPECT_TRUE(holds(lines, line)) << line;
        const nlohmann::json document = findings.report;
        // The JSON holds the bare state, such as `unknown`, while the text line adds the reason in
        // parentheses.
        EXPECT_EQ(document["microphone"], c.microphone);
        EXPECT_EQ(document["systemAudioPermission"], c.systemAudioPermission);
        EXPECT_EQ(document["accessibilityPermission"], c.accessibilityPermission);
    }
}

// Feeds the text of an os-release file straight to the parser, so the result does not depend on
// the system running the tests.
TEST(DoctorFindings, TheSystemNameComesFromOSRelease) {
    // PRETTY_NAME wins over NAME even when it comes later, and an empty one falls back to NAME.
    // Double quotes are removed and `\"` inside them becomes `"`, while single quotes keep a
    // backslash as it is. With no name at all the answer is `Linux`.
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
