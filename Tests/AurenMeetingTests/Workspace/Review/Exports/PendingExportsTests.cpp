/*
 * Checks the stored list of sessions whose export is pending, together with a count of marks per
 * session. A caller can read the count, called a generation, and later clear with it; the clear
 * has no effect if another mark came in between. The tests compare both the methods' answers and
 * the raw JSON under the two keys, so the stored format is pinned as well. Each works in a
 * temporary folder of its own, and the last one has a second process writing to the same defaults.
 */
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PendingExportsTests {

using nlohmann::json;
using testsupport::TemporaryFolder;

TEST(PendingExports, MarksCountGenerationsAndClearOnlyTheGenerationRead) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp / "config" / "Auren", testsupport::testEnv());
    const PendingExports pending{defaults};
    EXPECT_TRUE(pending.sessionIDs().empty());
    // A session never marked has no generation at all, which differs from a count of 0.
    EXPECT_EQ(pending.generation("S1"), std::nullopt);

    pending.mark("S1");
    pending.mark("S1");
    EXPECT_EQ(pending.generation("S1"), 2);
    EXPECT_EQ(defaults.value(PendingExports::key), json::parse(R"(["S1"])"));
    EXPECT_TRUE(pending.contains("S1"));

    pending.clear("S1", 1);  // marked again since generation 1 was read
    EXPECT_TRUE(pending.contains("S1"));
    pending.clear("S1", 2);
    EXPECT_FALSE(pending.contains("S1"));
    EXPECT_EQ(defaults.value(PendingExports::key), std::nullopt);  // the last one takes the key along
    // The count outlives the clear. Were it to start again at 1, a late clear still holding an old
    // generation could remove a newer mark.
    EXPECT_EQ(pending.generation("S1"), 2);

    // A list kept in ascending order, whatever the order of the marks.
    for (const char* session : {"S3", "S10", "A2", "S2"}) pending.mark(session);
    // The order is that of text, not of numbers: "S10" comes before "S2" because '1' sorts before
    // '2'.
    EXPECT_EQ(defaults.value(PendingExports::key), json::parse(R"(["A2","S10","S2","S3"])"));
    EXPECT_EQ(pending.sessionIDs(), (std::set<std::string>{"A2", "S10", "S2", "S3"}));
    pending.clear("S10");
    pending.clear("S99");  // never marked: nothing changes
    EXPECT_EQ(defaults.value(PendingExports::key), json::parse(R"(["A2","S2","S3"])"));
    // S1 and S10 keep their counts though neither is pending any more, and clearing S99 added no
    // entry for it.
    EXPECT_EQ(defaults.value(PendingExports::generationKey),
              json::parse(R"({"A2":1,"S1":2,"S10":1,"S2":1,"S3":1})"));
}

// A listed session without a count is treated as generation 0, so clearing S1 with 0 matches and
// removes it, while clearing S2 with 1 does not match and leaves it pending.
TEST(PendingExports, GenerationZeroClearsASessionNeverMarked) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    // Marked by a writer that kept no count.
    defaults.set(PendingExports::key, json::array({"S1", "S2"}));
    const PendingExports pending{defaults};
    pending.clear("S1", 0);
    EXPECT_EQ(defaults.value(PendingExports::key), json::parse(R"(["S2"])"));
    pending.clear("S2", 1);
    EXPECT_TRUE(pending.contains("S2"));
}

TEST(PendingExports, UnreadableValuesReadAsEmptyAndTheNextMarkReplacesThem) {
    // A boolean, a fraction, a string, a number too large for a signed 64-bit integer, and an
    // array in place of the object. One bad entry spoils the whole map: the valid count of S1 is
    // not read either, and the next mark writes a map with S3 alone.
    const std::vector<json> generations{
        json::parse(R"({"S1":2,"S2":true})"), json::parse(R"({"S1":2,"S2":1.5})"),
        json::parse(R"({"S1":2,"S2":"3"})"), json::parse(R"({"S1":2,"S2":18446744073709551615})"),
        json::parse("[1]"),
    };
    for (const auto& stored : generations) {
        SCOPED_TRACE(stored.dump());
        TemporaryFolder temp;
        const UserDefaults defaults(temp.path(), testsupport::testEnv());
        defaults.set(PendingExports::generationKey, stored);
        const PendingExports pending{defaults};
        EXPECT_EQ(pending.generation("S1"), std::nullopt);
        pending.mark("S3");
        EXPECT_EQ(defaults.value(PendingExports::generationKey), json::parse(R"({"S3":1})"));
    }

    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    // The list follows the same rule: the number 2 makes all of it unreadable, S1 included.
    defaults.set(PendingExports::key, json::parse(R"(["S1",2])"));
    const PendingExports pending{defaults};
    EXPECT_TRUE(pending.sessionIDs().empty());
    pending.mark("S3");
    EXPECT_EQ(defaults.value(PendingExports::key), json::parse(R"(["S3"])"));
}

// Another process changes its own key in the same defaults file while this
// one marks and clears: every change of both survives.
TEST(PendingExports, ChangesInTwoProcessesLoseNothing) {
    constexpr int changes = 200;
    TemporaryFolder temp;
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    testsupport::ChildProcess child(std::string(AUREN_TEST_HELPERS_DIR) + "/DefaultsKeyCounter",
                                    {temp.path().string(), "other.count", std::to_string(changes)});
    // The child is up and waiting before "go" is sent, so its changes can overlap with the loop
    // below instead of starting after it.
    ASSERT_EQ(child.readLine(), "ready");
    child.send("go");

    const PendingExports exports{defaults};
    const PendingVoiceSamples samples{defaults};
    std::set<std::string> kept;
    for (int i = 0; i < changes; ++i) {
        const std::string session = "S" + std::to_string(1000 + i);
        exports.mark(session);
        samples.mark(session, PendingVoiceSamples::Entry{.enroll = {{"P", i}}});
        // Each session is marked once, so its generation is 1 and the clear matches. Odd values of
        // i are cleared and even ones kept: S1000 stays, S1001 goes, and 100 of the 200 remain.
        if (i % 2 == 1) {
            exports.clear(session, 1);
            samples.clear(session);
        } else {
            kept.insert(session);
        }
    }
    // The child has to finish before its counter is read, or the total could still be short of
    // 200.
    EXPECT_EQ(child.readLine(), "done");
    EXPECT_EQ(child.wait(), 0);

    EXPECT_EQ(defaults.value("other.count"), json(changes));
    EXPECT_EQ(exports.sessionIDs(), kept);
    const auto generations = defaults.value(PendingExports::generationKey);
    ASSERT_TRUE(generations);
    // All 200 sessions have a count, the cleared ones too, and a value of 1 for each shows that no
    // mark was lost or applied twice.
    EXPECT_EQ(generations->size(), static_cast<std::size_t>(changes));
    for (const auto& [session, count] : generations->items()) EXPECT_EQ(count, json(1)) << session;
    // The voice samples were marked and cleared in step with the exports in the same defaults, so
    // their session IDs must come to the same set.
    std::set<std::string> sampled;
    for (const auto& [session, entry] : samples.entries()) sampled.insert(session);
    EXPECT_EQ(sampled, kept);
}

}  // namespace PendingExportsTests
}  // namespace auren
