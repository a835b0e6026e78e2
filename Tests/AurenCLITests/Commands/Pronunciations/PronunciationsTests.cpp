/*
 * Runs the tool's pronunciations command as a user would and checks its exit status, both output
 * streams and the stored list. PronunciationsHome gives each test a support folder of its own, and
 * its state() snapshot of the list file shows when a command wrote nothing. The tests build up a
 * list with set, look at it with list, and take words away with remove. The order of those calls
 * matters, since a run finds the list as the runs before it left it.
 */
#include "AurenCLI/Commands/Pronunciations/Pronunciations.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PronunciationsTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::ToolRun;

// A scratch support folder and `murmel pronunciations` run on it.
struct PronunciationsHome {
    testsupport::TemporaryFolder folder;

    fs::path list() const { return folder / "Support" / "pronunciations.json"; }

    // HOME and the XDG folders point into the scratch folder too, so that none of these variables
    // leads a run to the user's own files.
    std::map<std::string, std::string> environment() const {
        return {{"AUREN_SUPPORT_DIR", (folder / "Support").string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"HOME", (folder / "home").string()}};
    }

    ToolRun pronunciations(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "pronunciations");
        return testsupport::runMurmel(arguments, environment());
    }

    // The list file's bytes and inode; none while there is no file.
    std::optional<std::pair<std::string, ino_t>> state() const {
        // The inode is taken along with the bytes because a file replaced by a new one with equal
        // content gets another inode; comparing bytes alone would miss that rewrite. lstat looks
        // at the name itself and follows no link.
        struct stat status {};
        if (::lstat(list().c_str(), &status) != 0) return std::nullopt;
        return std::make_pair(testsupport::readFile(list()), status.st_ino);
    }

    std::vector<std::string> pairs() const { return linesOf(pronunciations({"list"}).out); }
};

TEST(PronunciationsSet, AddsChangesInPlaceAndSaysWhenNothingChanged) {
    const PronunciationsHome home;
    const ToolRun added = home.pronunciations({"set", "Foo", "foo bar"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Added: Foo \u2192 foo bar.\nThe pronunciation list has 1 entry.\n");
    EXPECT_EQ(added.err, "");

    // Spaces and line breaks inside either text are stored as one space.
    const ToolRun cleaned = home.pronunciations({"set", " Quorvex \n Labs ", "kwor\tvex  labs"});
    EXPECT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_EQ(cleaned.out, "Added: Quorvex Labs \u2192 kwor vex labs.\nThe pronunciation list has 2 entries.\n");

    const auto before = home.state();
    // The two spaces are folded to one before the comparison, so this pair equals the stored one:
    // it is a success with a notice on standard error, not a failure.
    const ToolRun same = home.pronunciations({"set", "Foo", "foo  bar"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "The pronunciation list has 2 entries.\n");
    EXPECT_EQ(same.err, "Already listed: Foo \u2192 foo bar.\n");
    EXPECT_EQ(home.state(), before) << "an unchanged list is not written";

    // Read before the change, while Foo is entry 0; the entry keeps that place afterwards, so
    // index 0 still finds it below.
    const std::string addedAt = nlohmann::json::parse(home.pronunciations({"list", "--json"}).out)[0].at("addedAt");
    const ToolRun changed = home.pronunciations({"set", "Foo", "fu bah"});
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.out, "Changed: Foo \u2192 fu bah (was foo bar).\nThe pronunciation list has 2 entries.\n");
    // A word that differs only in letter case is another entry.
    ASSERT_EQ(home.pronunciations({"set", "foo", "foh"}).status, 0);
    EXPECT_EQ(home.pairs(), (std::vector<std::string>{"Foo \u2192 fu bah", "Quorvex Labs \u2192 kwor vex labs",
                                                      "foo \u2192 foh"}));
    const auto entries = nlohmann::json::parse(home.pronunciations({"list", "--json"}).out);
    EXPECT_EQ(entries[0].at("addedAt"), addedAt) << "a changed entry keeps its date";
}

TEST(PronunciationsSet, TooLongTextsAreNotAdded) {
    const PronunciationsHome home;
    // One character over the limit fails, and exactly 100 passes further down. The long text is
    // first the written word, then the way to say it.
    const ToolRun tooLong = home.pronunciations({"set", std::string(101, 'a'), "ay"});
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_EQ(tooLong.out, "The pronunciation list has 0 entries.\n");
    EXPECT_EQ(tooLong.err, "Not added: longer than 100 characters.\n");
    EXPECT_FALSE(home.state().has_value());
    EXPECT_EQ(home.pronunciations({"set", "Foo", std::string(100, 'a')}).status, 0);
}

TEST(PronunciationsRemove, ListedWordsGoAndAnUnlistedOneEndsWithFailure) {
    const PronunciationsHome home;
    ASSERT_EQ(home.pronunciations({"set", "Foo", "foo bar"}).status, 0);
    ASSERT_EQ(home.pronunciations({"set", "Quorvex", "kwor vex"}).status, 0);
    ASSERT_EQ(home.pronunciations({"set", "Velora", "veh lora"}).status, 0);

    const auto before = home.state();
    const ToolRun unknown = home.pronunciations({"remove", "Bar"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "The pronunciation list has 3 entries.\n");
    EXPECT_EQ(unknown.err, "Not in the pronunciation list: Bar\n");
    // Letter case counts.
    EXPECT_EQ(home.pronunciations({"remove", "foo"}).status, 1);
    EXPECT_EQ(home.state(), before);

    // Words are taken in order. Quorvex goes, Bar is unknown, Foo goes, and the second Quorvex is
    // no longer there, so it is reported like Bar. The found words stay removed although the
    // status is 1, which leaves Velora.
    const ToolRun run = home.pronunciations({"remove", "Quorvex", "Bar", "Foo", "Quorvex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Removed: Quorvex, Foo.\nThe pronunciation list has 1 entry.\n");
    EXPECT_EQ(run.err, "Not in the pronunciation list: Bar\nNot in the pronunciation list: Quorvex\n");
    EXPECT_EQ(home.pairs(), (std::vector<std::string>{"Velora \u2192 veh lora"}));
}

TEST(PronunciationsValidation, EachRefusalIsAUsageErrorThatLeavesTheListUntouched) {
    const PronunciationsHome home;
    ASSERT_EQ(home.pronunciations({"set", "Foo", "foo bar"}).status, 0);
    const auto before = home.state();
    // The byte E9 alone is not UTF-8: it opens a three-byte sequence, and nothing follows it. In
    // the last row Foo is listed, yet must stay, so the arguments are checked before the first
    // removal.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"set", "  ", "foo"}, "Give the word as written and how to say it."},
        {{"set", "Foo", "\n\t"}, "Give the word as written and how to say it."},
        {{"remove"}, "Give at least one word."},
        {{"remove", " ", "\n"}, "Give at least one word."},
        {{"set", "caf\xE9", "kaffay"}, "<written> must be UTF-8 text."},
        {{"set", "Cafe", "kaf\xE9"}, "<say-as> must be UTF-8 text."},
        {{"remove", "Foo", "caf\xE9"}, "<written> must be UTF-8 text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = home.pronunciations(c.arguments);
        // 64 is the usage status of sysexits.h, told apart from the 1 given when a well-formed
        // request fails.
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_TRUE(run.err.starts_with("Error: " + c.message + "\nUsage: murmel pronunciations " +
                                        c.arguments.front()))
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(home.state(), before);
    }
}

TEST(PronunciationsList, AMissingListIsEmptyAndADamagedOneFailsEveryVerb) {
    const PronunciationsHome home;
    const ToolRun text = home.pronunciations({"list"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "");
    const ToolRun json = home.pronunciations({"list", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "[]\n");
    EXPECT_FALSE(home.state().has_value()) << "reading creates no list";

    ASSERT_EQ(home.pronunciations({"set", "Foo/Bar", "foo bar"}).status, 0);
    const ToolRun listed = home.pronunciations({"list", "--json"});
    EXPECT_NE(listed.out.find("\"Foo/Bar\""), std::string::npos) << "slashes are not escaped";
    const auto entries = nlohmann::json::parse(listed.out);
    ASSERT_EQ(entries.size(), 1u);
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted, so this proves which keys there are, not the order
    // in which the tool printed them.
    for (const auto& item : entries[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"addedAt", "sayAs", "written"}));

    // Well-formed JSON, but no list that set could have stored: the word begins with a space, and
    // the entry has no sayAs or addedAt.
    testsupport::writeFile(home.list(), "{\"schemaVersion\": 1, \"entries\": [{\"written\": \" Foo\"}]}");
    const auto damaged = home.state();
    const std::string message = "Error: pronunciations.json is damaged or was not written by Murmel.\n";
    // set and remove are among the verbs, so the unchanged state shows that a damaged list is
    // refused and not written over.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"list"}, {"list", "--json"}, {"set", "Velora", "veh lora"}, {"remove", "Foo"}}) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = home.pronunciations(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(home.state(), damaged);
    }
}

}  // namespace PronunciationsTests
}  // namespace auren
