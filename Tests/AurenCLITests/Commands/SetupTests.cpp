/*
 * Checks the setup command at three levels: its option rules and texts called directly, the murmel
 * tool run as a process, and a helper program, setup_probe, that installs small test files from a
 * loopback HTTP server into a temporary folder. Most install tests follow one path: serve routes,
 * run the probe, then compare exit status, standard output, standard error and what lies on disk.
 * Results go to standard output, while progress and errors go to standard error, so a failed run
 * is expected to leave standard output empty. The failure and Ctrl-C tests run the probe again
 * over the same folder, because what one run leaves there decides whether the next asks for a byte
 * range or the whole file.
 */
#include "AurenCLI/Commands/Setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "AurenCLI/Console/ProgressPrinter.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "SetupProbeFiles.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SetupTests {

using namespace testsupport;

// Goes through the whole tool rather than Setup::problem, so it also covers how a broken rule
// becomes an exit status and an error line.
TEST(SetupValidation, RefusedCombinationsEndWithTheUsageStatusAndTheRule) {
    // Shared by two cases: --force alone, and --force beside --remove-tidy-model, which is an
    // action but not one the option applies to.
    const std::string force = "--force applies only with --speakers, --whisper, --natural-voices, or --tidy-model.";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--force"}, force},
        {{"--remove-tidy-model", "--force"}, force},
        {{"--speakers", "--whisper", "--force"},
         "Choose one of --speakers, --whisper, --natural-voices, --tidy-model, and --remove-tidy-model."},
        {{"--from", "x"}, "--from applies only with --tidy-model or --whisper."},
        {{"--model", "tiny"}, "--model applies only with --whisper."},
        {{"--whisper", "--model", "tiny", "--from", "x"}, "Choose one of --model and --from."},
        {{"--whisper", "--model", "huge"},
         "--model must be one of tiny, base, small, large-v3-turbo, not huge."},
        {{"--language", "fr"}, "--language applies only with --natural-voices."},
        {{"--natural-voices", "--language", "FR"}, "--language must be en or fr."},
    };
    // The trace names a case by its last argument only, so the two cases that end in --force with
    // the same message look alike in a failure report; the printed standard error tells more.
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"setup"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments.back());
        const ToolRun run = runMurmel(arguments);
        // 64 is EX_USAGE of sysexits.h. It sets a wrongly combined command line apart from an
        // install that failed, which ends with 1 in the tests below.
        EXPECT_EQ(run.status, 64) << run.err;
        // The prefix and the line break are part of the search, so the message must stand as a
        // complete line; usage text around it does not matter.
        EXPECT_NE(run.err.find("Error: " + c.message + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The counterpart of the refusals: a rule made too strict shows up here. The empty choice stands
// for plain setup without options, which must stay valid.
TEST(SetupValidation, EachActionAloneAndItsOwnOptionsPass) {
    // Designated initializers have to follow the order in which Choice declares its fields, so a
    // case that sets several options lists them in that order and not in command-line order.
    const std::vector<Setup::Choice> accepted{
        {},
        {.speakers = true, .force = true},
        {.naturalVoices = true, .language = "fr"},
        {.naturalVoices = true, .force = true, .language = "en"},
        {.tidyModel = true, .force = true, .from = "model.gguf"},
        {.whisper = true, .from = "checkpoint"},
        {.whisper = true, .force = true, .model = "tiny"},
        {.removeTidyModel = true},
    };
    for (const auto& choice : accepted) EXPECT_EQ(Setup::problem(choice), std::nullopt);
}

TEST(SetupProgress, PrintsEachNewTenthOnce) {
    // The printer hands its lines to a callback, so the test collects them in a vector and needs
    // no captured output.
    std::vector<std::string> lines;
    ProgressPrinter printer("Speaker models", [&](const std::string& line) { lines.push_back(line); });
    // Traced: 0.05 is step 0 and prints 0%; 0.1 prints 10% and its repeat nothing; 0.35 is step 3
    // and prints 30%, with 20% skipped and not made up for; 1.2 is held at 100%; NaN has no step
    // and prints nothing.
    for (const double fraction : {0.05, 0.1, 0.1, 0.35, 1.2, std::numeric_limits<double>::quiet_NaN()}) {
        printer.report(fraction);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Speaker models: 0%", "Speaker models: 10%", "Speaker models: 30%",
                                               "Speaker models: 100%"}));
    // Falling, infinite and negative fractions after the end print nothing more.
    for (const double fraction : {0.5, -1.0, std::numeric_limits<double>::infinity()}) printer.report(fraction);
    // Still the four lines from above: the printer remembers the highest step it has shown, so 0.5
    // after 100% cannot make the display run backwards.
    EXPECT_EQ(lines.size(), 4u);
    // A finite fraction is held within the range, so -0.5 counts as 0.
    EXPECT_EQ(ProgressPrinter::step(-0.5), 0);
    // Steps round down: 0.999 is 9, that is 90%, so 100% cannot appear before the transfer is
    // complete.
    EXPECT_EQ(ProgressPrinter::step(0.999), 9);
    // An infinite value is not clamped like -0.5 but has no step at all, which is why step returns
    // an optional.
    EXPECT_EQ(ProgressPrinter::step(-std::numeric_limits<double>::infinity()), std::nullopt);
}

// The probe's installers against a loopback hub serving the pinned files,
// with `changed` served one byte off.
class SetupLoopback : public ::testing::Test {
protected:
    // Takes a speaker file's path, or the word whisper, as the file to spoil; a name that matches
    // neither leaves all bodies as pinned. Serving a path again replaces its route, so a test may
    // call this repeatedly with different names.
    void serveModels(const std::string& changed = "") {
        for (const auto& [path, body] : SetupProbeFiles::speakerFiles()) {
            // The extra byte changes the length as well as the hash, so a check of either one can
            // notice it.
            server.serve(SetupProbeFiles::speakerPath(path), {.body = path == changed ? body + "x" : body});
        }
        const std::string whisper = SetupProbeFiles::whisperBody();
        // Here the length stays the same and only the last byte differs, so a size check passes
        // and the content itself has to be compared.
        server.serve(SetupProbeFiles::whisperPath(),
                     {.body = changed == "whisper" ? whisper.substr(0, whisper.size() - 1) + "?" : whisper});
    }

    // The speaker models are fetched with a hub token unless `environment`
    // says otherwise.
    ToolRun probe(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {}) {
        // The probe takes the hub's address and the models folder as its first two arguments, and
        // the setup options follow; the order matters.
        std::vector<std::string> all{server.base(), folder.path().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // try_emplace adds a value only where the test gave none. A test that sets HF_TOKEN or
        // HOME itself keeps its own value, which the refused-token and tilde tests depend on.
        environment.try_emplace("HF_TOKEN", "hf_probe");
        // A home below the temporary folder keeps the result from depending on files in the home
        // folder of whoever runs the tests.
        environment.try_emplace("HOME", (folder / "home").string());
        return runProgram(cliHelper("setup_probe"), all, environment);
    }

    // Asks the library about the folder on disk instead of relying on what the probe printed, so a
    // ready line without a real install is caught.
    ModelInstallStatus speakers() const {
        return DiarizationModels::status(folder / "speakers", SetupProbeFiles::speakerPins(), testsupport::testEnv());
    }
    DeepModelStatus whisper() const {
        return WhisperModels::status(folder / "whisper", SetupProbeFiles::whisperModel, SetupProbeFiles::whisperPin(),
                                     testsupport::testEnv());
    }

    // GoogleTest builds a new fixture for each test, so folder and routes start out empty. Within
    // one test they are shared by all probe runs, and a case can see what an earlier one left.
    TemporaryFolder folder;
    LoopbackHTTPServer server;
};

TEST_F(SetupLoopback, SpeakerModelsInstallWithProgressAndTheReadyLines) {
    serveModels();
    // The value true does not switch on the manifest mode: the run installs as usual. The manifest
    // test further down uses 1, which does switch it on.
    const ToolRun run = probe({"--speakers"}, {{"AUREN_RECORD_MODEL_MANIFEST", "true"}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared as a whole, so standard output holds the two result lines and nothing else; the
    // progress lines must be in standard error.
    EXPECT_EQ(run.out,
              DiarizationModels::readyMessage("test-engine", "1.0") + "\n" + DiarizationModels::creditsLine() + "\n");
    EXPECT_NE(run.err.find("Speaker models: 0%\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Speaker models: 100%\n"), std::string::npos) << run.err;
    EXPECT_EQ(speakers(), ModelInstallStatus::verified());
}

// The two cases reach different checks: a config.json that is one byte too long counts as not
// sent, while a Whisper file of the right size with a wrong last byte is downloaded, found damaged
// and deleted.
TEST_F(SetupLoopback, AFileThatDiffersFromItsPinInstallsNothing) {
    const struct {
        std::string changed;  // served one byte longer (speaker file) or with its last byte changed (Whisper)
        std::string option;
        std::string message;
    } cases[] = {
        {"config.json", "--speakers",
         "Error: Could not download the speaker models (The model hub did not send config.json"},
        {"whisper", "--whisper", "Error: The downloaded deep transcription model is damaged and was deleted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        // Serving again also undoes the previous case's change: in the second round config.json is
        // back to its pinned body and only the Whisper file is spoiled.
        serveModels(c.changed);
        const ToolRun run = probe({c.option});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Both installs are checked in both cases, so a failing run must not have touched the
        // other model either.
        EXPECT_EQ(speakers(), ModelInstallStatus::notInstalled());
        EXPECT_EQ(whisper(), DeepModelStatus::notInstalled);
    }
}

// A hub that refuses the user ends the set-up with one sentence saying
// what to do, as the last line of standard error, and status 1.
TEST_F(SetupLoopback, SpeakerModelsWithoutAnAcceptedTokenEndWithWhatToDo) {
    const struct {
        std::string what;
        std::map<std::string, std::string> environment;
        std::string message;
    } cases[] = {
        {"no token", {{"HF_TOKEN", ""}}, SpeakerModelSetup::tokenNeededMessage(server.base())},
        {"a refused token", {{"HF_TOKEN", "hf_refused"}}, SpeakerModelSetup::tokenRefusedMessage(server.base(), 403)},
    };
    serveModels();
    // Has to come after serveModels, which would otherwise put the good config.json back over this
    // route. One refused file is enough to fail the whole speaker install.
    server.serve(SetupProbeFiles::speakerPath("config.json"), {.body = "restricted", .status = 403});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = probe({"--speakers"}, c.environment);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        // The line break in front of Error makes sure the sentence starts a line of its own, and
        // ends_with that nothing is printed after it.
        EXPECT_TRUE(run.err.ends_with("\nError: " + c.message + "\n")) << run.err;
        // The token must not leak into the error output, not even when the hub refuses it. The
        // first case never uses this token, so there the check holds trivially.
        EXPECT_EQ(run.err.find("hf_refused"), std::string::npos) << run.err;
        EXPECT_EQ(speakers(), ModelInstallStatus::notInstalled());
    }
}

// Both halves are needed: the text shows what the user is told, and the status shows that the file
// at its final place is accepted against the pin.
TEST_F(SetupLoopback, TheWhisperModelInstallsWithTheReadyLines) {
    serveModels();
    const ToolRun run = probe({"--whisper"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, WhisperModels::readyMessage() + "\n" + WhisperModels::creditsLine() + "\n");
    EXPECT_NE(run.err.find("Deep transcription model: 100%\n"), std::string::npos) << run.err;
    EXPECT_EQ(whisper(), DeepModelStatus::installed);
}

TEST_F(SetupLoopback, TheManifestModeListsTheDownloadAndInstallsNothing) {
    serveModels();
    const ToolRun run = probe({"--speakers"}, {{"AUREN_RECORD_MODEL_MANIFEST", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    // One line per pinned file, in the order of speakerPins(): path, size in bytes and SHA-256,
    // separated by tabs. Standard output must equal this exactly, so the lines can be processed
    // without filtering out messages.
    std::string expected;
    for (const auto& pin : SetupProbeFiles::speakerPins()) {
        expected += pin.relativePath + "\t" + std::to_string(pin.size) + "\t" + pin.sha256 + "\n";
    }
    EXPECT_EQ(run.out, expected);
    // The message shows only the first 12 characters of the revision, so the expected text is cut
    // in the same way.
    EXPECT_NE(run.err.find("Downloading " + std::string(DiarizationModels::repository) + "@" +
                           std::string(DiarizationModels::revision.substr(0, 12)) +
                           " to record its file manifest; nothing is installed…\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(DiarizationModels::manifestSummary(SetupProbeFiles::speakerPins()) + "\n"), std::string::npos)
        << run.err;
    // The files were fetched to be measured, yet the speakers folder must not count as installed
    // afterwards.
    EXPECT_EQ(speakers(), ModelInstallStatus::notInstalled());
}

// The regular files below `folder`, by their paths below it.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    // recursive_directory_iterator throws on a folder that does not exist. A run that never
    // created the folder left no files, so that case gives an empty list.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are not listed, so an empty folder passes this check; leftoversBelow is the
        // stricter one that reports it.
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    }
    return files;
}

TEST_F(SetupLoopback, ADownloadThatGetsNoByteLeavesNothingBehindAndSaysWhyOnce) {
    // Nothing is served: the hub answers every request with 404 and no body.
    const struct {
        std::string option;
        std::string folder;
        std::string error;
    } cases[] = {
        {"--whisper", "whisper",
         "Error: The model hub refused ggml-test.bin (HTTP 404), so nothing was kept. Run murmel setup --whisper "
         "again later, or set AUREN_WHISPER_MODEL_FILE to a whisper.cpp model file you already have, then run "
         "murmel setup --whisper.\n"},
        {"--tidy-model", "tidy",
         "Error: The model hub refused Qwen3.5-9B-Q4_K_M.gguf (HTTP 404), so nothing was kept. Run murmel setup "
         "--tidy-model again later, or download Qwen3.5-9B-Q4_K_M.gguf yourself and install it with murmel setup "
         "--tidy-model --from FILE.\n"},
    };
    // Both cases share one models folder, but each looks only into its own subfolder, so what the
    // Whisper run leaves cannot disturb the check of the other model.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const ToolRun run = probe({c.option});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The expected text closes the output, so the reason cannot be followed by a second, more
        // general error.
        EXPECT_TRUE(run.err.ends_with(c.error)) << run.err;
        // No empty download to resume, and no lock file.
        EXPECT_EQ(filesBelow(folder / c.folder), std::vector<std::string>{});
    }
}

// What a run left below `folder`: its files and its empty folders, by their
// paths below it.
std::vector<std::string> leftoversBelow(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // A folder with something in it is already represented by its contents. For example, tidy
        // holding one file gives only that file's path, while an empty tidy gives tidy itself.
        if (entry.is_directory() && !fs::is_empty(entry.path())) continue;
        left.push_back(fs::relative(entry.path(), folder).string());
    }
    // Directory iteration has no defined order; sorting lets callers compare with a fixed list.
    std::sort(left.begin(), left.end());
    return left;
}

// Every model install, failing three ways: the hub refuses the file (403,
// 404) or sends part of it and breaks the connection. The message names the
// cause and what else can be done; nothing the run made stays but the part
// that arrived (the next run resumes from it), and the next run installs.
TEST(SetupFailedInstalls, SayWhyAndLeaveOnlyABeginningToResume) {
    // One row per kind of install. An empty root or partial is meaningful: such an install leaves
    // no folder of its own, or keeps nothing of a broken transfer and starts over.
    struct Install {
        std::string name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string path;  // where the hub serves the file that fails
        std::string body;
        std::string root;     // the install's own folder below the models folder ("" for the models folder)
        std::string partial;  // where the part of a broken transfer stays ("": nowhere)
        std::string refused;  // the message after "The model hub refused <file> (HTTP <status>), so nothing was kept. "
        std::string broken;   // how the message of a broken transfer ends
    };
    // The unfinished Whisper file lies deep below a .download folder that repeats the repository's
    // layout, so the expected path is put together from the same repository constant.
    const std::string repositoryPath = "whisper/test-whisper-model.download/models/" +
                                       std::string(DeepTranscriptionModel::repository) + "/test-whisper-model/";
    // The speaker models are the row that differs: they keep no partial file, so their message for
    // a broken connection speaks of no kept bytes and their next run asks for the whole file
    // again.
    const Install installs[] = {
        {"Whisper", {"--whisper"}, {}, SetupProbeFiles::whisperPath(), SetupProbeFiles::whisperBody(), "whisper",
         repositoryPath + "ggml-test.bin",
         "Run murmel setup --whisper again later, or set AUREN_WHISPER_MODEL_FILE to a whisper.cpp model file you "
         "already have, then run murmel setup --whisper.",
         "; what was downloaded so far (1000 bytes) is kept. Check the network connection, then run murmel setup "
         "--whisper again to resume.\n"},
        {"a locale", {"--locale", "fr-CA"}, {{"SETUP_PROBE_LIVE_SPEECH", "1"}}, SetupProbeFiles::livePath(),
         SetupProbeFiles::liveBody(), "whisper", "whisper/ggml-base.download/ggml-base.bin",
         "Run murmel setup again later; live speech can also run on the deep transcription model (murmel setup "
         "--whisper).",
         "; what was downloaded so far (1000 bytes) is kept. Check the network connection, then run murmel setup "
         "again to resume.\n"},
        {"the speaker models", {"--speakers"}, {}, SetupProbeFiles::speakerPath("weights/segmentation.bin"),
         SetupProbeFiles::speakerFiles().at("weights/segmentation.bin"), "", "",
         "Run murmel setup --speakers again later; while the hub refuses it, this build cannot install the speaker "
         "models.",
         "). Check the network connection, then run murmel setup --speakers again.\n"},
        {"the Tidy Up model", {"--tidy-model"}, {}, SetupProbeFiles::tidyPath, SetupProbeFiles::tidyBody(), "tidy",
         "tidy/Qwen3.5-9B-Q4_K_M.gguf.download",
         "Run murmel setup --tidy-model again later, or download Qwen3.5-9B-Q4_K_M.gguf yourself and install it "
         "with murmel setup --tidy-model --from FILE.",
         "; what was downloaded so far (1000 bytes) is kept. Check the network connection, then run murmel setup "
         "--tidy-model again to resume.\n"},
    };
    struct Failure {
        std::string name;
        LoopbackHTTPServer::Route route;
    };
    // The name of a refusal is also its HTTP status as text and is pasted into the expected
    // message below, so renaming 403 or 404 breaks the comparison.
    const Failure failures[] = {
        {"403", {.status = 403}},
        {"404", {.status = 404}},
        {"1000 bytes, then the connection breaks", {.cutAfter = 1000}},
    };
    // Four installs times three failures make twelve rounds. Each has its own folder and server,
    // so neither leftovers nor recorded requests carry over.
    for (const auto& install : installs) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(install.name + ", " + failure.name);
            TemporaryFolder folder;
            LoopbackHTTPServer server;
            // All speaker files are served in every round, so that only the route set next can be
            // the cause of a failure.
            for (const auto& [path, body] : SetupProbeFiles::speakerFiles()) {
                server.serve(SetupProbeFiles::speakerPath(path), {.body = body});
            }
            // The failures are const and shared by the installs, so the route is copied before it
            // gets this install's body. The refusals carry that body too, and it must not be
            // stored.
            LoopbackHTTPServer::Route failing = failure.route;
            failing.body = install.body;
            // Comes after the loop on purpose: for the speaker models this path is one of those
            // just served, and the later route replaces the good one.
            server.serve(install.path, failing);
            std::map<std::string, std::string> environment = install.environment;
            // Without a token the speaker install would stop before it asks the hub, and the
            // failure under test would not be reached.
            environment["HF_TOKEN"] = "hf_probe";
            std::vector<std::string> arguments{server.base(), folder.path().string()};
            arguments.insert(arguments.end(), install.arguments.begin(), install.arguments.end());

            const ToolRun run = runProgram(cliHelper("setup_probe"), arguments, environment);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.out, "");
            // A route with a cut is the broken transfer; the other two are refusals, which keep
            // nothing at all.
            const bool broken = failure.route.cutAfter.has_value();
            std::vector<std::string> left;
            if (!broken) {
                const std::string file = fs::path(install.path).filename().string();
                // A 403 on the speaker models means the token was not accepted, so it has its own
                // message about what to do. Otherwise the message names the file: the last part of
                // the served path, or for the Tidy Up model the name it is installed under, which
                // need not be the one in the path.
                const std::string expected =
                    install.name == "the speaker models" && failure.name == "403"
                        ? SpeakerModelSetup::tokenRefusedMessage(server.base(), 403)
                        : "The model hub refused " + (install.name == "the Tidy Up model"
                                                          ? std::string(TidyModel::fileName)
                                                          : file) +
                              " (HTTP " + failure.name + "), so nothing was kept. " + install.refused;
                EXPECT_TRUE(run.err.ends_with("\nError: " + expected + "\n")) << run.err;
            } else {
                // Only the beginning and the end of the line are compared, since the cause
                // reported between them depends on how the transfer broke. The line break is added
                // back because the expected endings include it.
                const std::string lastLine = linesOf(run.err).back() + "\n";
                EXPECT_TRUE(lastLine.starts_with("Error: Could not download the ")) << run.err;
                EXPECT_TRUE(lastLine.ends_with(install.broken)) << run.err;
                if (!install.partial.empty()) left.push_back(install.partial);
            }
            // If no partial file is expected, the install's own folder may stay, but empty.
            // Whisper gives whisper after a 403 and only the partial file's path after a cut; the
            // speaker models give an empty list both times.
            if (left.empty() && !install.root.empty()) left.push_back(install.root);
            EXPECT_EQ(leftoversBelow(folder.path()), left);
            if (broken && !install.partial.empty()) {
                // The kept part must be the exact beginning of the file, as the next run appends
                // to it: 1000 bytes from the start, no more and no fewer.
                EXPECT_EQ(readFile(folder / install.partial), install.body.substr(0, 1000));
            }

            // The next run installs, from where the broken transfer stopped.
            server.serve(install.path, {.body = install.body});
            // The server goes on recording across both runs, so the count so far marks where the
            // second run's requests begin.
            const std::size_t asked = server.requests().size();
            const ToolRun again = runProgram(cliHelper("setup_probe"), arguments, environment);
            EXPECT_EQ(again.status, 0) << again.err;
            const auto requests = server.requests();
            std::optional<std::string> range;
            for (std::size_t index = asked; index < requests.size(); ++index) {
                if (requests[index].path == install.path) range = requests[index].header("range");
            }
            // Byte positions in a range start at 0: the first 1000 bytes are 0 to 999, so a
            // resumed transfer asks from 1000 on. An install that kept nothing must send no range
            // header.
            EXPECT_EQ(range, broken && !install.partial.empty() ? std::optional<std::string>("bytes=1000-")
                                                                : std::nullopt);
        }
    }
}

// Ctrl-C while a model downloads stops the install: the tool says in one
// line what it kept and ends with 130, leaving nothing but the part that
// arrived (no empty model file, no lock); the next run resumes from it.
TEST(SetupStopped, CtrlCInADownloadSaysWhatWasKeptAndTheNextRunResumes) {
    // Subject and command are the words that change in the Stopped line, which is otherwise the
    // same for both models.
    struct Install {
        std::string name;
        std::string argument;
        std::string path;  // where the hub serves the file
        std::string body;
        std::string root;     // the install's own folder below the models folder
        std::string partial;  // where the part of a transfer stays
        std::string subject;
        std::string command;
    };
    const Install installs[] = {
        {"Whisper", "--whisper", SetupProbeFiles::whisperPath(), SetupProbeFiles::whisperBody(), "whisper",
         "whisper/test-whisper-model.download/models/" + std::string(DeepTranscriptionModel::repository) +
             "/test-whisper-model/ggml-test.bin",
         "the deep transcription model", "murmel setup --whisper"},
        {"the Tidy Up model", "--tidy-model", SetupProbeFiles::tidyPath, SetupProbeFiles::tidyBody(), "tidy",
         "tidy/Qwen3.5-9B-Q4_K_M.gguf.download", "the Tidy Up model", "murmel setup --tidy-model"},
    };
    // Printed as soon as the first Ctrl-C arrives, before the final Stopped line, so the two are
    // expected one after the other at the end of standard error.
    const std::string stopping = "Stopping\u2026 (press Ctrl-C again to quit at once)\n";
    for (const auto& install : installs) {
        SCOPED_TRACE(install.name);
        // Declared outside the lambda so that all runs for one model share the folder: the partial
        // file carries over although each run talks to a new server.
        TemporaryFolder folder;
        // Stopped while the hub holds the answer back: the tool waits for
        // the hub, which has the request.
        const auto stoppedRun = [&](const std::string& expected) {
            // The lambda returns nothing because GoogleTest's ASSERT macros need a void function.
            // A failed ASSERT therefore leaves only the lambda, and the checks after the call
            // still run.
            LoopbackHTTPServer server;
            // Zero bytes are let through and the connection is held open, so the tool neither gets
            // data nor sees an error, and only the signal can end its wait.
            server.serve(install.path, {.body = install.body, .cutAfter = 0, .stall = true});
            ToolProcess tool(cliHelper("setup_probe"), {server.base(), folder.path().string(), install.argument});
            // The signal may go out only after the hub has seen the request. Sent earlier, it
            // could hit the tool while it starts up, and the test would no longer be about a
            // running download.
            ASSERT_TRUE(waitUntil([&] {
                const auto requests = server.requests();
                return std::any_of(requests.begin(), requests.end(),
                                   [&](const auto& request) { return request.path == install.path; });
            }));
            ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
            const int status = tool.finish();
            // WEXITSTATUS has a meaning only if the process exited by itself, so this comes first.
            // It also shows that the tool caught the signal and ended in order instead of being
            // killed by it.
            ASSERT_TRUE(WIFEXITED(status)) << tool.error();
            // 130 is the shell convention for an end by Ctrl-C: 128 plus the number of SIGINT, 2.
            EXPECT_EQ(WEXITSTATUS(status), 130) << tool.error();
            EXPECT_EQ(tool.output(), "");
            EXPECT_TRUE(tool.error().ends_with(stopping + expected + "\n")) << tool.error();
        };

        // Nothing arrived: nothing is kept, not even an empty file.
        stoppedRun("Stopped: nothing of " + install.subject + " was kept.");
        // The install's folder may stay but has to be empty: an empty partial file or a lock would
        // be listed in its place.
        EXPECT_EQ(leftoversBelow(folder.path()), std::vector<std::string>{install.root});

        // A broken transfer kept its first 1000 bytes; stopped again while
        // it resumes, they stay and the line says so.
        {
            LoopbackHTTPServer server;
            // Prepares the next step: this run fails by itself and leaves 1000 bytes, so the stop
            // that follows meets an unfinished download.
            server.serve(install.path, {.body = install.body, .cutAfter = 1000});
            const ToolRun broken =
                runProgram(cliHelper("setup_probe"), {server.base(), folder.path().string(), install.argument});
            ASSERT_EQ(broken.status, 1) << broken.err;
        }
        // The stalled server adds no byte, so the count in the message is still the 1000 from the
        // broken run. The stop must neither delete nor shorten them.
        stoppedRun("Stopped: what was downloaded of " + install.subject + " so far (1000 bytes) is kept; run " +
                   install.command + " again to resume.");
        EXPECT_EQ(leftoversBelow(folder.path()), std::vector<std::string>{install.partial});
        EXPECT_EQ(readFile(folder / install.partial), install.body.substr(0, 1000));

        // The next run resumes from them and installs.
        LoopbackHTTPServer server;
        server.serve(install.path, {.body = install.body});
        const ToolRun again = runProgram(cliHelper("setup_probe"), {server.base(), folder.path().string(), install.argument});
        EXPECT_EQ(again.status, 0) << again.err;
        std::optional<std::string> range;
        for (const auto& request : server.requests()) {
            if (request.path == install.path) range = request.header("range");
        }
        // This server has seen one run only, so no earlier requests need skipping. The range
        // proves that the part survived the stop and was used.
        EXPECT_EQ(range, std::optional<std::string>("bytes=1000-"));
    }
}

// A file of the user's own that the Whisper engine cannot load is refused,
// and its copy goes with it; a file that loads is installed the next time.
TEST(SetupFailedInstalls, AnOwnWhisperFileThatDoesNotLoadLeavesNoCopy) {
    // The user's file lies in a folder of its own, so the list of leftovers shows only what the
    // installer made.
    TemporaryFolder folder;
    TemporaryFolder own;
    LoopbackHTTPServer server;
    const fs::path file = own / "ggml-mine.bin";
    const std::map<std::string, std::string> environment{{"AUREN_WHISPER_MODEL_FILE", file.string()}};
    const std::vector<std::string> arguments{server.base(), folder.path().string(), "--whisper"};
    // 5000 letters without the ggml beginning that the accepted file below has, so the load check
    // turns them down.
    const std::string noise(5000, 'n');
    writeFile(file, noise);
    const ToolRun run = runProgram(cliHelper("setup_probe"), arguments, environment);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with(
        "\nError: ggml-mine.bin could not be loaded as a whisper.cpp model (not a whisper.cpp model file), so it "
        "was not used and its copy was deleted. Set AUREN_WHISPER_MODEL_FILE to another whisper.cpp model file, or "
        "unset it to download the built-in model with murmel setup --whisper.\n"))
        << run.err;
    // Only the empty whisper folder remains: the copy is gone, and so is any working folder around
    // it.
    EXPECT_EQ(leftoversBelow(folder.path()), std::vector<std::string>{"whisper"});
    // The installer deletes its own copy, never the file the variable points to.
    EXPECT_EQ(readFile(file), noise);

    // The same path now holds a file that loads, which shows that the refusal before left nothing
    // that blocks a later install.
    writeFile(file, "ggml" + noise);
    const ToolRun again = runProgram(cliHelper("setup_probe"), arguments, environment);
    EXPECT_EQ(again.status, 0) << again.err;
    // An own file is installed under the name own-model, away from the built-in model's folder.
    // The expected size is the 5000 letters plus the 4 of the ggml beginning: 5004.
    EXPECT_TRUE(WhisperModels::isInstalled(folder / "whisper" / "own-model", "own-model",
                                           {"ggml-mine.bin", static_cast<std::int64_t>(noise.size() + 4), "", ""},
                                           testsupport::testEnv()));
    // Covers both runs: with an own file set, the hub is asked nothing, not even after that file
    // was refused.
    EXPECT_TRUE(server.requests().empty());
}

TEST(SetupRemoval, SaysWhatItRemoved) {
    const struct {
        TidyModelInstall::Removal removal;
        std::string line;
    } cases[] = {
        {{true, true}, "Removed: Tidy Up model."},
        {{true, false}, "Removed: Tidy Up model."},
        {{false, true}, "Removed: the Tidy Up model's unfinished download; the model was not installed."},
        {{false, false}, "The Tidy Up model is not installed; nothing was removed."},
    };
    // The first flag decides: once the model itself was removed, the line is the same with or
    // without an unfinished download. The second flag counts only if the first is false.
    for (const auto& c : cases) EXPECT_EQ(Setup::removedText(c.removal), c.line);
}

TEST_F(SetupLoopback, ATidyModelCopyIsCheckedBeforeItIsPublished) {
    // The final place of the model. Only the pinned bytes may ever appear here, since a file at
    // this path is what counts as published.
    const auto model = TidyModel::file(folder / "tidy");
    const struct {
        const char* name;
        std::string bytes;
        bool installs;
    } cases[] = {
        {"one byte short", SetupProbeFiles::tidyBody().substr(1), false},
        {"the right size, other bytes", "X" + SetupProbeFiles::tidyBody().substr(1), false},
        {"the pinned file", SetupProbeFiles::tidyBody(), true},
    };
    // The accepted case has to stay last: the model it installs would make the check that nothing
    // was published fail for a refused case after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / "model.gguf", c.bytes);
        // A leading tilde is the home folder.
        const ToolRun run = probe({"--tidy-model", "--from", "~/model.gguf"}, {{"HOME", folder.path().string()}});
        EXPECT_EQ(run.status, c.installs ? 0 : 1) << run.err;
        EXPECT_EQ(entryExists(model), c.installs);
        // Holds in all three cases: the working copy is deleted after a refusal and is no longer
        // there once the model is published.
        EXPECT_FALSE(entryExists(TidyModel::copyFile(folder / "tidy")));
        if (c.installs) {
            // The installed file is compared byte by byte with the source, not just looked up.
            EXPECT_EQ(readFile(model), SetupProbeFiles::tidyBody());
            EXPECT_EQ(run.out, std::string(TidyModel::readyMessage) + "\n" + std::string(TidyModel::creditsLine) + "\n");
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
}

// No route is served here, so these runs have to succeed without any file from the hub. Without
// options the probe prepares speech for en-US; the second case changes both locale and back end.
TEST_F(SetupLoopback, SpeechAssetsForTheChosenLocaleAndBackEnd) {
    const struct {
        std::vector<std::string> arguments;
        std::string preparing;
        std::string ready;
    } cases[] = {
        {{}, "Preparing speech assets for en-US…", "Ready: en-US (speech)."},
        {{"--backend", "dictation", "--locale", "fr-CA"}, "Preparing dictation assets for fr-CA…",
         "Ready: fr-CA (dictation)."},
    };
    for (const auto& c : cases) {
        const ToolRun run = probe(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        // The preparing line must be the first on standard error, so the user knows what is going
        // on before any waiting starts.
        EXPECT_EQ(linesOf(run.err).front(), c.preparing);
        EXPECT_EQ(run.out, c.ready + "\n");
    }
}

TEST(SetupTool, TheTidyUpModelIsNeverTakenOnItsSizeAloneAndCanBeRemoved) {
    TemporaryFolder folder;
    // The variable points the tool at a folder below the temporary one. This test runs murmel
    // itself, so without it the removal below would act on the models folder of the machine.
    const std::map<std::string, std::string> environment{{"AUREN_TIDY_MODELS_DIR", (folder / "tidy").string()}};
    fs::create_directories(folder / "tidy");
    // A copy that is not the pinned file is refused, and nothing of it is
    // left in the models folder (only the installer's lock file may stay).
    writeFile(folder / "model.gguf", "GGUF");
    const ToolRun refused = runMurmel({"setup", "--tidy-model", "--from", (folder / "model.gguf").string()}, environment);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.out, "");
    std::vector<std::string> left = namesIn(folder / "tidy");
    // The lock file is the one permitted leftover and may or may not be there, so it is taken out
    // before the list is compared with an empty one.
    std::erase(left, ".install.lock");
    EXPECT_EQ(left, std::vector<std::string>{});

    // Neither file has valid model contents, and none are needed: removal goes by the place of the
    // files, so a damaged model can be removed too.
    writeFile(TidyModel::file(folder / "tidy"), "installed model");
    writeFile(TidyModel::partialFile(folder / "tidy"), "unfinished download");
    const ToolRun removed = runMurmel({"setup", "--remove-tidy-model"}, environment);
    ASSERT_EQ(removed.status, 0) << removed.err;
    // Both the model and an unfinished download were present, and the line names only the model;
    // the two checks below show that both are gone.
    EXPECT_EQ(removed.out, "Removed: Tidy Up model.\n");
    EXPECT_FALSE(entryExists(TidyModel::file(folder / "tidy")));
    EXPECT_FALSE(entryExists(TidyModel::partialFile(folder / "tidy")));
}

}  // namespace SetupTests
}  // namespace auren
