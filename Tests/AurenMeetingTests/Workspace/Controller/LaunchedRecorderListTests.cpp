/*
 * Pins down how the list of launched recorders is read from and written to the user's defaults.
 * One test stores hand-made JSON under the list's key and compares what loading makes of it; the
 * other saves lists, looks at the raw defaults file and loads them back. Both work on a config
 * folder of their own, so the defaults of the user running the tests are not touched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Controller/LaunchedRecorderList.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LaunchedRecorderListTests {

using nlohmann::json;

// The user's defaults in a config folder of the test's own.
struct ScratchDefaults {
    testsupport::TemporaryFolder temp;
    // Declared after `temp` because its initializer takes the path from it; members are
    // initialized in the order of declaration.
    UserDefaults defaults = UserDefaults::standard({{"XDG_CONFIG_HOME", (temp / "config").string()}}, testsupport::testEnv());

    // Parses the file from disk instead of asking `defaults`, so a test sees what was written,
    // including the keys the list must leave alone.
    json file() const { return json::parse(testsupport::readFile(defaults.fileURL())); }
};

TEST(LaunchedRecorderList, LoadsOnlyListsOfIntegersUnderItsKey) {
    const struct {
        // An entry that is not a list of 64-bit integers is dropped alone: of A to G in the second
        // case, G survives. If the value under the key is no object, the result is empty. The
        // shape of a list is not judged here, so `{1}` and an empty list load as they are.
        const char* what;
        json stored;
        LaunchedRecorders expected;
    } cases[] = {
        {"pairs and other lists of integers, for the pruning to judge",
         {{"A", {4242, 1766966400123456}}, {"B", {1}}, {"C", {-1, 5}}, {"D", {2147483648LL, 0}}, {"E", json::array()}},
         {{"A", {4242, 1766966400123456}}, {"B", {1}}, {"C", {-1, 5}}, {"D", {2147483648LL, 0}}, {"E", {}}}},
        {"values of another type",
         {{"A", {"x", 2}}, {"B", "4242"}, {"C", {1.5, 2}}, {"D", {true, 1}}, {"E", json::object()}, {"F", nullptr},
          {"G", {12, 34}}},
         {{"G", {12, 34}}}},
        {"a number beyond 64 bits", {{"A", {4242, 18446744073709551615ULL}}}, {}},
        {"a string under the key", "A:4242", {}},
        {"a list under the key", json::array({4242, 1}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDefaults scratch;
        scratch.defaults.set(LaunchedRecorderList::defaultsKey, c.stored);
        EXPECT_EQ(LaunchedRecorderList::load(scratch.defaults), c.expected);
    }
    // Nothing was ever set in these defaults, so the key is absent; that reads as an empty list,
    // not as an error.
    ScratchDefaults missing;
    EXPECT_EQ(LaunchedRecorderList::load(missing.defaults), LaunchedRecorders{});
}

TEST(LaunchedRecorderList, SavesTheWholeListBesideTheOtherKeys) {
    ScratchDefaults scratch;
    scratch.defaults.set("meeting.sourceNotice", "kept");
    scratch.defaults.set(LaunchedRecorderList::defaultsKey, json{{"OLD", {1, 2}}});
    const LaunchedRecorders recorders{{"3F2A8C1E-5B7D-4E9F-A0B1-C2D3E4F5A6B7", {4242, 1766966400123456}}};
    LaunchedRecorderList::save(recorders, scratch.defaults);
    // The key is spelled out here instead of taken from `defaultsKey`: a renamed constant would
    // lose the lists already stored, and this comparison would fail. OLD is gone because saving
    // replaces the whole list.
    EXPECT_EQ(scratch.file(), (json{{"meeting.sourceNotice", "kept"},
                                    {"meeting.launchedRecorders",
                                     {{"3F2A8C1E-5B7D-4E9F-A0B1-C2D3E4F5A6B7", {4242, 1766966400123456}}}}}));
    EXPECT_EQ(LaunchedRecorderList::load(scratch.defaults), recorders);
    // Saving an empty list leaves an empty object under the key; the key itself stays.
    LaunchedRecorderList::save({}, scratch.defaults);
    EXPECT_EQ(scratch.file().at("meeting.launchedRecorders"), json::object());

    // Damaged defaults are never overwritten, and the launch goes on.
    ScratchDefaults damaged;
    std::filesystem::create_directories(damaged.defaults.folder());
    testsupport::writeFile(damaged.defaults.fileURL(), "not JSON");
    LogCapture log;
    EXPECT_NO_THROW(LaunchedRecorderList::save(recorders, damaged.defaults));
    EXPECT_EQ(testsupport::readFile(damaged.defaults.fileURL()), "not JSON");
    EXPECT_TRUE(log.contains("Cannot store the launched recorders: invalidInput"));
}

}  // namespace LaunchedRecorderListTests
}  // namespace auren
