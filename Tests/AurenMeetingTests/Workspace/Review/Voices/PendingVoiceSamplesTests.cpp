#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PendingVoiceSamplesTests {

using nlohmann::json;
using Entry = PendingVoiceSamples::Entry;
using testsupport::TemporaryFolder;

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

// The record as stored: the JSON text the key's string holds.
json storedRecord(const UserDefaults& defaults) {
    const auto text = defaults.string(PendingVoiceSamples::key);
    EXPECT_TRUE(text);
    return text ? json::parse(*text) : json();
}

TEST(PendingVoiceSamples, MarksAndClearsEntriesAsOneDataValue) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp / "config" / "Auren", testsupport::testEnv());
    defaults.set("reviewPlaybackRate", 1.5);
    const PendingVoiceSamples pending{defaults};
    EXPECT_TRUE(pending.entries().empty());

    const Entry first{.enroll = {{"P1", 3}, {"P2", 1}}};
    const Entry second{.enroll = {{"P1", 4}}, .problem = "The people store cannot be read."};
    pending.mark("S1", first);
    pending.mark("S2", second);
    EXPECT_EQ(pending.entries(), (std::map<std::string, Entry>{{"S1", first}, {"S2", second}}));
    EXPECT_EQ(pending.entry("S1"), first);
    EXPECT_EQ(pending.entry("S1")->problem, std::nullopt);  // read back without a problem
    EXPECT_EQ(pending.entry("S3"), std::nullopt);
    // Compact JSON text in a string, "problem" only where there is one.
    const auto text = *defaults.string(PendingVoiceSamples::key);
    EXPECT_EQ(text, json::parse(text).dump());
    EXPECT_EQ(json::parse(text), json::parse(R"({"S1":{"enroll":{"P1":3,"P2":1}},
        "S2":{"enroll":{"P1":4},"problem":"The people store cannot be read."}})"));

    // An equal mark and a clear of an absent entry leave the file as it is.
    const auto file = defaults.fileURL();
    const auto before = inodeOf(file);
    pending.mark("S1", Entry{.enroll = {{"P2", 1}, {"P1", 3}}});
    pending.clear("S3");
    EXPECT_EQ(inodeOf(file), before);

    pending.mark("S1", Entry{.enroll = {{"P1", 3}}});
    EXPECT_NE(inodeOf(file), before);
    pending.clear("S2");
    EXPECT_EQ(storedRecord(defaults), json::parse(R"({"S1":{"enroll":{"P1":3}}})"));
    pending.clear("S1");
    EXPECT_EQ(defaults.value(PendingVoiceSamples::key), std::nullopt);  // the last entry takes the key along
    EXPECT_EQ(defaults.value("reviewPlaybackRate"), json(1.5));         // other keys stay
}

TEST(PendingVoiceSamples, ARecordThatDoesNotReadWholeIsEmpty) {
    const std::vector<json> unreadable{
        json(R"({"S1":{"enroll":{"P1":1}},"S2":{"problem":"x"}})"),  // an entry without "enroll"
        json(R"({"S1":{"enroll":{"P1":true}}})"),
        json(R"({"S1":{"enroll":{"P1":1.5}}})"),
        json(R"({"S1":{"enroll":{"P1":1},"problem":7}})"),
        json(R"(["S1"])"),
        json("not JSON"),
        json::object({{"S1", {{"enroll", {{"P1", 1}}}}}}),  // an object, not its text
    };
    for (const auto& stored : unreadable) {
        SCOPED_TRACE(stored.dump());
        TemporaryFolder temp;
        const UserDefaults defaults(temp.path(), testsupport::testEnv());
        defaults.set(PendingVoiceSamples::key, stored);
        const PendingVoiceSamples pending{defaults};
        EXPECT_TRUE(pending.entries().empty());
        EXPECT_EQ(pending.entry("S1"), std::nullopt);

        // A clear writes nothing; the next mark replaces the record.
        pending.clear("S1");
        EXPECT_EQ(defaults.value(PendingVoiceSamples::key), stored);
        pending.mark("S9", Entry{.enroll = {{"P9", 2}}});
        EXPECT_EQ(storedRecord(defaults), json::parse(R"({"S9":{"enroll":{"P9":2}}})"));
    }
}

// A mark that cannot be encoded changes nothing, rather than dropping the
// whole record with every other session's entry.
TEST(PendingVoiceSamples, AMarkThatCannotBeEncodedKeepsTheRecord) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    const PendingVoiceSamples pending{defaults};
    const Entry kept{.enroll = {{"P1", 1}}};
    pending.mark("S1", kept);
    EXPECT_ANY_THROW(pending.mark("S2", Entry{.enroll = {{"P2", 1}}, .problem = std::string("bad \xff text")}));
    EXPECT_EQ(pending.entries(), (std::map<std::string, Entry>{{"S1", kept}}));
}

TEST(PendingVoiceSamples, ReadsAnEntryWithoutProblemOrWithUnknownKeys) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    defaults.set(PendingVoiceSamples::key, R"({"S1":{"enroll":{},"problem":null,"later":1}})");
    EXPECT_EQ(PendingVoiceSamples{defaults}.entry("S1"), Entry{});
}

}  // namespace PendingVoiceSamplesTests
}  // namespace auren
