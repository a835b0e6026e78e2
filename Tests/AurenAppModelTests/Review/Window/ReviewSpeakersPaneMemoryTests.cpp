/*
 * Checks the stored list of meetings whose speakers pane is hidden: its order, its limit of 500
 * and when it is written. Each test puts a user defaults store in its own temporary folder and
 * works through the memory object, which keeps the list under one key. Showing a pane takes its
 * meeting off the list, so a meeting not listed counts as shown.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReviewSpeakersPaneMemoryTests {

using testsupport::TemporaryFolder;

std::vector<std::string> numbered(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back("M" + std::to_string(i));
    return ids;
}

TEST(ReviewSpeakersPaneMemory, KeepsTheMeetingsWhosePaneIsHiddenNewestLast) {
    struct Step {
        bool hidden;
        std::string sessionID;
        std::vector<std::string> after;
    };
    // The steps run in order on one memory, each starting from the list the last one left. Hiding
    // A a second time turns A, B into B, A, and the last step leaves the list empty.
    const std::vector<Step> steps{
        {true, "A", {"A"}},
        {true, "B", {"A", "B"}},
        {true, "A", {"B", "A"}},  // hidden again: moves to the end, listed once
        {false, "B", {"A"}},
        {false, "C", {"A"}},  // never hidden: nothing changes
        {false, "A", {}},
    };
    const TemporaryFolder folder;
    const UserDefaults defaults(folder.path(), SystemEnv::host());
    const ReviewSpeakersPaneMemory memory(defaults);
    for (const Step& step : steps) {
        memory.setHidden(step.hidden, step.sessionID);
        EXPECT_EQ(memory.hiddenMeetings(), step.after) << step.sessionID << (step.hidden ? " hidden" : " shown");
    }
    EXPECT_FALSE(memory.isHidden("A"));
}

TEST(ReviewSpeakersPaneMemory, TheFiveHundredAndFirstMeetingPushesOutTheOldest) {
    const TemporaryFolder folder;
    const UserDefaults defaults(folder.path(), SystemEnv::host());
    // Written straight to the store, so the list starts exactly full, from M0 as the oldest to
    // M499 as the newest.
    defaults.set(ReviewSpeakersPaneMemory::key, numbered(500));
    const ReviewSpeakersPaneMemory memory(defaults);

    memory.setHidden(true, "newest");

    std::vector<std::string> expected = numbered(500);
    // Adding one to 500 drops a single entry from the front, so M1 becomes the oldest and the
    // length stays 500.
    expected.erase(expected.begin());
    expected.push_back("newest");
    EXPECT_EQ(memory.hiddenMeetings(), expected);
    EXPECT_TRUE(memory.isHidden("newest"));
    EXPECT_FALSE(memory.isHidden("M0"));
}

TEST(ReviewSpeakersPaneMemory, ShowingAPaneOfAnUnlistedMeetingWritesNothing) {
    const TemporaryFolder folder;
    const UserDefaults defaults(folder.path(), SystemEnv::host());
    const ReviewSpeakersPaneMemory memory(defaults);

    memory.setHidden(false, "A");

    // Neither a value nor a file may appear: an empty list written here would already fail the
    // test.
    EXPECT_FALSE(defaults.value(ReviewSpeakersPaneMemory::key).has_value());
    EXPECT_FALSE(std::filesystem::exists(defaults.fileURL())) << "no defaults file was written";
}

}  // namespace ReviewSpeakersPaneMemoryTests
}  // namespace auren
