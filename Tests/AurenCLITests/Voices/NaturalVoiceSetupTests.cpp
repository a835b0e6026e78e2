/*
 * Tests the printing of progress inside this process and the setup of natural voices through a
 * helper program. The printer is fed fractions and its lines are compared. A SetupRun starts the
 * helper with a hub address and a folder of its own, and gives back the exit status and both
 * output streams, from which the progress lines can be picked out. The server behind that address
 * has to live as long as the runs that use it.
 */
#include "AurenCLI/Voices/NaturalVoiceSetup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AurenCLI/Voices/NaturalProgressPrinter.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenSynthesisTests/NaturalVoices/TinyPackHub.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace NaturalVoiceSetupTests {

using testsupport::TemporaryFolder;

// Like infinity below, a report without a usable fraction, which must be dropped and not clamped.
// Were infinity taken for 100%, the 5% that follows it in the fourth case could not be printed.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(NaturalProgressPrinter, PrintsEachNewFivePercentStepOnce) {
    // A fraction is cut down to its step: 0.149 falls in the 10% step, which is already printed,
    // so it adds no line. 0.9999 gives 95%, and only 1.0 or more gives 100%.
    const struct {
        std::string what;
        std::vector<double> reports;
        std::vector<std::string> lines;
    } cases[] = {
        {"the first report prints 0%", {0.0, 0.01, 0.049}, {"L: 0%"}},
        {"never lower after higher", {0.7, 0.5}, {"L: 70%"}},
        {"above 1 is 100%, once", {1.5, 1.0}, {"L: 100%"}},
        {"below 0 is 0%; not a number is ignored", {notANumber, -0.3, infinity, 0.05}, {"L: 0%", "L: 5%"}},
        {"steps truncated", {0.0, 0.099, 0.1, 0.149, 0.9999, 1.0}, {"L: 0%", "L: 5%", "L: 10%", "L: 95%", "L: 100%"}},
    };
    // Each case needs a new printer, because a printer remembers how far it has come.
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        NaturalProgressPrinter printer("L", [&lines](const std::string& line) { lines.push_back(line); });
        // The callback is fetched again for each report, so the last step printed must be shared
        // by all callbacks of one printer.
        for (const double report : c.reports) printer.callback()(report);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    EXPECT_EQ(NaturalVoiceSetup::label(NaturalVoicePack::english), "Natural voices (English)");
    EXPECT_EQ(NaturalVoiceSetup::label(NaturalVoicePack::french), "Natural voices (French)");
}

// `murmel setup --natural-voices` through the setup probe, whose hub is a
// loopback server.
struct SetupRun {
    explicit SetupRun(const std::string& base) : base(base) {}

    testsupport::ToolRun run(const std::vector<std::string>& arguments) const {
        // The helper takes the hub's address and the folder first; the options of the case come
        // after them.
        std::vector<std::string> all{base, folder.path().string(), "--natural-voices"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testsupport::runProgram(testsupport::cliHelper("setup_probe"), all,
                                       {{"HOME", (folder / "home").string()}});
    }

    // The progress lines of `label`, in order.
    static std::vector<std::string> progress(const std::string& err, const std::string& label) {
        std::vector<std::string> found;
        // The label, its colon and the space are cut off: for the label L, "L: 5%" gives "5%".
        // Other lines are skipped.
        for (const std::string& line : testsupport::linesOf(err))
            if (line.starts_with(label + ": ")) found.push_back(line.substr(label.size() + 2));
        return found;
    }

    std::string base;
    // Kept between runs, which is how a second run of the same SetupRun finds the pack installed.
    TemporaryFolder folder;
};

// All that a successful run prints on standard output. It is compared whole, so notes and progress
// have to go to standard error.
const std::string ready =
    "Ready: natural voices (English, Kyutai Pocket TTS).\n" + std::string(NaturalVoiceModels::creditsLine) + "\n";

TEST(NaturalVoiceSetup, TheTinyPackInstallsWithItsProgressInFivePercentSteps) {
    // Another offered voice's file of 24 blocks of the download beside the
    // pack, so that its progress is told as a large pack's is, block by block.
    TinyPackHub::TinyHub hub(
        {{TinyPackHub::language + "constants_bin/anna.safetensors", std::string(std::size_t{24} << 20, 'p')}});
    SetupRun setup(hub.server.base());
    const testsupport::ToolRun first = setup.run({});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, ready);
    const std::vector<std::string> steps = SetupRun::progress(first.err, "Natural voices (English)");
    // Asserted because front and back need a step to read, and 0% and 100% already make two.
    ASSERT_GE(steps.size(), 2U) << first.err;
    EXPECT_EQ(steps.front(), "0%") << first.err;
    EXPECT_EQ(steps.back(), "100%");
    // Below zero, so that the first step, 0%, counts as a rise.
    int last = -1;
    for (const std::string& step : steps) {
        const int percent = std::stoi(step);
        // stoi stops at the first character that is not a digit; building the step again shows
        // that nothing but the percent sign follows.
        EXPECT_EQ(step, std::to_string(percent) + "%");
        EXPECT_EQ(percent % 5, 0) << step;
        EXPECT_GT(percent, last) << first.err;
        last = percent;
    }
    EXPECT_NE(first.err.find(std::string(NaturalVoiceModels::preparingLine) + "\n"), std::string::npos) << first.err;
    // Asked from this process, so the result rests on the files the helper left and not on what it
    // printed.
    EXPECT_EQ(NaturalVoiceModels::status(setup.folder / "natural", NaturalVoicePack::english, testsupport::testEnv()),
              DeepModelStatus::installed);

    // Ready and not forced: the note, the 100% line and the two lines.
    const testsupport::ToolRun again = setup.run({});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, ready);
    // Compared whole: a 0% line would mean that the steps had started over.
    EXPECT_EQ(testsupport::linesOf(again.err),
              (std::vector<std::string>{"The English natural voices are already installed.",
                                        "Natural voices (English): 100%"}));
}

TEST(NaturalVoiceSetup, AFailingHubEndsWithTheInstallersSentenceAndNothingOnStandardOutput) {
    // No reply is set up, so the listing gets the HTTP 404 quoted below. Both runs use this
    // server, and its requests add up for the check at the end.
    testsupport::LoopbackHTTPServer server;
    for (const auto& [arguments, label] : std::map<std::vector<std::string>, std::string>{
             {{}, "Natural voices (English)"}, {{"--language", "fr"}, "Natural voices (French)"}}) {
        SetupRun setup(server.base());
        const testsupport::ToolRun run = setup.run(arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        // A hub that refuses the listing is said to refuse it, once.
        EXPECT_NE(run.err.find("Error: Could not download the natural voices: Hugging Face did not list the natural "
                               "voices' files. The model hub refused it (HTTP 404), so trying again will not help.\n"),
                  std::string::npos)
            << run.err;
        // In the expected sentence a comma follows the bracket, so a full stop there would belong
        // to some further text.
        EXPECT_EQ(run.err.find(")."), std::string::npos) << run.err;
        for (const std::string& line : testsupport::linesOf(run.err)) {
            // No progress line is required, but one that is printed must name the pack of this
            // run.
            if (line.starts_with("Natural voices (")) EXPECT_TRUE(line.starts_with(label + ": ")) << line;
        }
        const std::filesystem::path root = setup.folder / "natural";
        // Asked about the English pack in the French run as well: neither run may leave it
        // installed.
        EXPECT_NE(NaturalVoiceModels::status(root, NaturalVoicePack::english, testsupport::testEnv()),
                  DeepModelStatus::installed);
        // Nothing was downloaded: no lock file, no empty download folder.
        EXPECT_EQ(testsupport::namesIn(root), std::vector<std::string>{}) << label;
    }
    // The French run asked for the French pack's listing.
    bool french = false;
    for (const auto& request : server.requests()) {
        // One matching request is enough, as the list also holds those of the English run.
        french = french || request.path.find("french_24l") != std::string::npos;
    }
    EXPECT_TRUE(french);
}

}  // namespace NaturalVoiceSetupTests
}  // namespace auren
