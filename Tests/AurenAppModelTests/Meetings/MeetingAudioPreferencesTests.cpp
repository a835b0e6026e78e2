/*
 * Checks two settings for meeting audio, the question before a deletion and the automatic
 * clean-up, against a UserDefaults in a temporary folder. A value of the wrong type counts as
 * unset, which leaves the question on and the clean-up off. The tests put odd values straight into
 * the store and use the setters for the rest.
 */
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren { namespace MeetingAudioPreferencesTests {

using testsupport::TemporaryFolder;

TEST(MeetingAudioPreferences, ConfirmsDeletionUnlessTheSettingIsFalse) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp / "config", testsupport::testEnv());
    const MeetingAudioPreferences preferences(defaults);
    EXPECT_TRUE(preferences.confirmsDeletion());  // unset

    defaults.set(MeetingAudioPreferences::confirmsDeletionKey, "no");
    EXPECT_TRUE(preferences.confirmsDeletion());  // not a Boolean

    preferences.setConfirmsDeletion(false);
    // The key is spelled out here instead of taken from the constant, so renaming the stored key,
    // which would orphan values already saved, fails the test.
    EXPECT_EQ(defaults.boolean("confirmMeetingAudioDeletion"), false);
    EXPECT_FALSE(preferences.confirmsDeletion());

    preferences.setConfirmsDeletion(true);
    // A second store opened on the same folder sees the value, so the setting does not live in the
    // first object alone.
    EXPECT_TRUE(MeetingAudioPreferences(UserDefaults(temp / "config", testsupport::testEnv())).confirmsDeletion());
}

TEST(MeetingAudioPreferences, TheCleanUpIsOffUnlessSetAndItsDaysAreBroughtIntoRange) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp / "config", testsupport::testEnv());
    const MeetingAudioPreferences preferences(defaults);
    EXPECT_FALSE(preferences.cleansUp());
    EXPECT_EQ(preferences.cleanupAfterDays(), std::nullopt);
    defaults.set(MeetingAudioPreferences::cleanupKey, "yes");
    EXPECT_FALSE(preferences.cleansUp());  // not a Boolean

    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        std::int64_t days;
    };
    // Whole numbers are brought into 1 to 365: -4 gives 1 and 400 gives 365. The largest unsigned
    // 64-bit number also gives 365, where a plain conversion to a signed one would turn it
    // negative and give 1. 14.0 counts as whole, but 2.5, text and a Boolean fall back to 7.
    const std::vector<Case> cases{
        {"unset", std::nullopt, 7},
        {"in range", 30, 30},
        {"zero", 0, 1},
        {"negative", -4, 1},
        {"past a year", 400, 365},
        {"past any signed integer", nlohmann::json(18446744073709551615ull), 365},
        {"a whole number written as a fraction", 14.0, 14},
        {"a fraction", 2.5, 7},
        {"text", "30", 7},
        {"a Boolean", true, 7},
    };
    // Has to be on before the loop, since cleanupAfterDays gives no number while the clean-up is
    // off.
    preferences.setCleansUp(true);
    EXPECT_EQ(defaults.boolean("meetingAudioCleanup"), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            defaults.set(MeetingAudioPreferences::cleanupDaysKey, *c.stored);
        } else {
            // The store is shared by all the rows, so an unset value is made by removing the key.
            defaults.remove(MeetingAudioPreferences::cleanupDaysKey);
        }
        EXPECT_EQ(preferences.cleanupDays(), c.days);
        EXPECT_EQ(preferences.cleanupAfterDays(), std::optional<std::int64_t>(c.days));
    }

    // Stored within the range too.
    preferences.setCleanupDays(1000);
    EXPECT_EQ(defaults.value("meetingAudioCleanupDays"), nlohmann::json(365));
    preferences.setCleanupDays(0);
    EXPECT_EQ(defaults.value("meetingAudioCleanupDays"), nlohmann::json(1));
    preferences.setCleansUp(false);
    EXPECT_EQ(preferences.cleanupAfterDays(), std::nullopt);
    // Switching the clean-up off hides the days from cleanupAfterDays but keeps the stored 1.
    EXPECT_EQ(preferences.cleanupDays(), 1);
}

}}  // namespace auren::MeetingAudioPreferencesTests
