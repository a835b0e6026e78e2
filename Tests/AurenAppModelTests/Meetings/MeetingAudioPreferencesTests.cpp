#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"

#include <gtest/gtest.h>

#include "Support/StorageTestSupport.hpp"

namespace auren { namespace MeetingAudioPreferencesTests {

using testsupport::TemporaryFolder;

TEST(MeetingAudioPreferences, ConfirmsDeletionUnlessTheSettingIsFalse) {
    TemporaryFolder temp;
    const UserDefaults defaults(temp / "config");
    const MeetingAudioPreferences preferences(defaults);
    EXPECT_TRUE(preferences.confirmsDeletion());  // unset

    defaults.set(MeetingAudioPreferences::confirmsDeletionKey, "no");
    EXPECT_TRUE(preferences.confirmsDeletion());  // not a Boolean

    preferences.setConfirmsDeletion(false);
    EXPECT_EQ(defaults.boolean("confirmMeetingAudioDeletion"), false);
    EXPECT_FALSE(preferences.confirmsDeletion());

    preferences.setConfirmsDeletion(true);
    EXPECT_TRUE(MeetingAudioPreferences(UserDefaults(temp / "config")).confirmsDeletion());
}

}}  // namespace auren::MeetingAudioPreferencesTests
