/*
 * Runs the record status command on temporary session folders and compares its exit status, text
 * and JSON with exact expectations. A FakeRecorder creates a session in the folder and is driven
 * by tell, so the same session can be seen first live and then finished. Each run reads the folder
 * as it stands at that moment, so what the recorder is told must come before the run that checks
 * it. The clock formatting is also checked directly, without running the command.
 */
#include "AurenCLI/Commands/Record/RecordStatus.hpp"

#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeetingTests/ControlTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace RecordStatusTests {

using nlohmann::json;

using namespace testsupport;

TEST(RecordStatus, NoSessionsYet) {
    TemporaryFolder root;
    // An existing empty folder and a path that does not exist must give the same result: success,
    // with an empty list.
    for (const auto& directory : {root.path(), root / "missing"}) {
        const ToolRun text = runMurmel({"record", "status", "--directory", directory.string()});
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.out, "No sessions yet.\n");
        // JSON output stays parseable with nothing to list: an empty array, not the sentence.
        // Inside this loop the variable hides the json type alias.
        const ToolRun json = runMurmel({"record", "status", "--directory", directory.string(), "--json"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.out, "[]\n");
    }
    // Without --directory the sessions folder is listed.
    EXPECT_EQ(runMurmel({"record", "status"}, {{"AUREN_DATA_DIR", root.path().string()}}).out, "No sessions yet.\n");
}

TEST(RecordStatus, ALiveRecordingShowsItsPhaseAndTimeAFinishedOneDoesNot) {
    TemporaryFolder root;
    FakeRecorder recorder(root.path(), "Design review");
    // 360 seconds must come out as 0:06:00 in the text and as the plain number 360.0 in the JSON.
    recorder.tell("elapsed 360");
    ToolRun run = runMurmel({"record", "status", "--directory", root.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, recorder.id() + "\trecording\tDesign review\t0 saved chunks\tphase=recording elapsed=0:06:00\n");

    run = runMurmel({"record", "status", "--directory", root.path().string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json live = AurenJSON::parse(run.out);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]["phase"], "recording");
    EXPECT_EQ(live[0]["elapsedSeconds"], 360.0);

    recorder.tell("exit requested");  // its status.json stays, with an old phase of its own
    run = runMurmel({"record", "status", "--directory", root.path().string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json finished = AurenJSON::parse(run.out);
    ASSERT_EQ(finished.size(), 1u);
    std::vector<std::string> keys;
    // nlohmann::json iterates object keys in sorted order, so the expected list is alphabetical.
    // Comparing the whole list proves that phase and elapsedSeconds are absent, not merely null.
    for (const auto& [key, value] : finished[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"chunks", "id", "name", "status"}));
    EXPECT_EQ(finished[0]["status"], "complete");
    EXPECT_EQ(finished[0]["id"], recorder.id());
    EXPECT_EQ(runMurmel({"record", "status", "--directory", root.path().string()}).out,
              recorder.id() + "\tcomplete\tDesign review\t0 saved chunks\n");
}

// A session folder whose name is not UTF-8 is listed as damaged, in JSON too,
// with its stray bytes shown as U+FFFD; the other sessions are listed as ever.
TEST(RecordStatus, AFolderNameThatIsNotUTF8IsListedAsDamaged) {
    TemporaryFolder root;
    FakeRecorder recorder(root.path(), "Design review");
    recorder.tell("exit requested");
    // In UTF-8 the byte E9 must be followed by continuation bytes; a dot follows here, so the name
    // is invalid and that one byte becomes one U+FFFD.
    fs::create_directory(root / "Caf\xe9.auren");

    const ToolRun text = runMurmel({"record", "status", "--directory", root.path().string()});
    ASSERT_EQ(text.status, 0) << text.err;
    // Searching for the row leaves the order of the sessions open. The first column drops the
    // .auren suffix, while the name column keeps it.
    EXPECT_NE(text.out.find("Caf\uFFFD\tdamaged\tCaf\uFFFD.auren\t0 saved chunks\n"), std::string::npos) << text.out;

    const ToolRun run = runMurmel({"record", "status", "--directory", root.path().string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json rows = AurenJSON::parse(run.out);
    // The count is checked first because the map below would merge rows that share a name.
    ASSERT_EQ(rows.size(), 2u);
    std::map<std::string, std::string> states;
    for (const auto& row : rows) states[row["name"]] = row["status"];
    EXPECT_EQ(states, (std::map<std::string, std::string>{{"Caf\uFFFD.auren", "damaged"}, {"Design review", "complete"}}));
}

TEST(RecordStatus, ClockOfSeconds) {
    // Fractions are dropped: 3725.9 becomes 3725, which is 3600 + 2 * 60 + 5, or 1:02:05. Hours do
    // not wrap at a day. Negative values and NaN give zero, and infinity is capped at
    // 1,000,000,000 seconds, which is 277777 hours, 46 minutes and 40 seconds.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00:00"},     {3725.9, "1:02:05"}, {90000, "25:00:00"},
        {-5, "0:00:00"},    {std::numeric_limits<double>::quiet_NaN(), "0:00:00"},
        {std::numeric_limits<double>::infinity(), "277777:46:40"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(RecordStatus::clock(seconds), text) << seconds;
}

}  // namespace RecordStatusTests
}  // namespace auren
