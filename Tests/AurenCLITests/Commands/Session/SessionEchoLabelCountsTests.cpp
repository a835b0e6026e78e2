/*
 * Runs the tool's echo-label-stats command on throwaway session folders and checks its text
 * report, its JSON report and its place in the command group. The first test feeds it a call that
 * has nothing to measure, so the expected counts are all zero and the interest lies in the status,
 * the reasons and the total line. The second test needs no session, since it reads help texts and
 * the refusal of an empty argument list.
 */
#include "AurenCLI/Commands/Session/SessionEchoLabelCounts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenSpeakers/EchoLabels/EchoLabelStats.hpp"
#include "Support/SessionFolders.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionEchoLabelCountsTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::runMurmel;
using testsupport::ToolRun;

// A sessions folder holding one finished call without an echo analysis.
struct UnanalysedCall {
    testsupport::SessionFolders folders;
    // Filled from folders, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string id = folders.finished().id;

    ToolRun run(std::vector<std::string> arguments) const {
        // The list was taken by value, so the command words can be put in front without touching
        // the caller's arguments.
        arguments.insert(arguments.begin(), {"session", "echo-label-stats"});
        return runMurmel(arguments, folders.environment());
    }
};

TEST(SessionEchoLabelCounts, PrintsALineForEachArgumentAndTheTotalAndFailsWhenNothingWasMeasured) {
    const UnanalysedCall call;
    const ToolRun text = call.run({call.id, "nothing-here"});
    EXPECT_EQ(text.status, 1) << text.err;
    const std::string zero = EchoLabelStats{}.line();
    // An argument that cannot be read is named by its position, here #2, while the readable one is
    // named by its session ID. Both count in the "of 2", and neither counts as measured.
    EXPECT_EQ(linesOf(text.out), (std::vector<std::string>{call.id + ": not measured (noMask)",
                                                           "#2: not measured (unreadable)",
                                                           "total (0 of 2 measured): " + zero}));
    // Pins the wording itself; the comparison above would still hold if the line's text changed,
    // because both sides come from the same code.
    EXPECT_EQ(zero,
              "mic words 0, judged 0; user's 0 -> 0 (local->echo 0 [in echo 0, elsewhere 0], echo->local 0); "
              "in echo 0 -> 0");
    EXPECT_EQ(text.out.find("nothing-here"), std::string::npos) << "an argument is never echoed back";

    const ToolRun json = call.run({"--json", call.id});
    EXPECT_EQ(json.status, 1) << json.err;
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["measured"], 0);
    EXPECT_EQ(report["sessions"][0]["sessionID"], call.id);
    EXPECT_EQ(report["sessions"][0]["status"], "noMask");
    EXPECT_FALSE(report["sessions"][0].contains("stats"));
    EXPECT_TRUE(report.contains("total"));
}

TEST(SessionEchoLabelCounts, RunsWhenNamedButTheGroupsHelpLeavesItOut) {
    const ToolRun group = runMurmel({"session", "--help"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("echo-analyze"), std::string::npos) << group.out;
    EXPECT_EQ(group.out.find("echo-label-stats"), std::string::npos) << group.out;
    // The group's commands in their help order.
    const auto echo = group.out.find("  echo-analyze");
    const auto languages = group.out.find("  languages");
    const auto deep = group.out.find("  deep-transcribe");
    // A missing name gives npos, the largest value, so a missing first or second name already
    // breaks the chain of comparisons. The last one would pass as npos and needs its own check.
    EXPECT_TRUE(echo < languages && languages < deep && deep != std::string::npos) << group.out;

    const ToolRun help = runMurmel({"session", "echo-label-stats", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Count what the echo evidence rule changes"), std::string::npos) << help.out;

    const ToolRun none = runMurmel({"session", "echo-label-stats"});
    EXPECT_EQ(none.status, 64) << "at least one session is required";
}

}  // namespace SessionEchoLabelCountsTests
}  // namespace auren
