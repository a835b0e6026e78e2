/*
 * Checks how relabel attempts and dismissed naming offers are read from and written to the user's
 * defaults. Loading is forgiving: an entry of the wrong type is dropped alone, and a value of the
 * wrong shape counts as empty. Saving replaces the whole value under its own key, leaves the other
 * keys alone and logs a failure instead of throwing it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingFollowUpDefaultsTests {

using nlohmann::json;

// The user's defaults in a config folder of the test's own.
struct ScratchDefaults {
    // Must stay above defaults: members are initialised in the order of declaration, and defaults
    // builds its path from temp.
    testsupport::TemporaryFolder temp;
    UserDefaults defaults = UserDefaults::standard({{"XDG_CONFIG_HOME", (temp / "config").string()}}, testsupport::testEnv());

    // Parses the stored file directly, so a test sees what is on disk and not what UserDefaults
    // would answer.
    json file() const { return json::parse(testsupport::readFile(defaults.fileURL())); }
};

TEST(MeetingFollowUpDefaults, LoadsOnlyEntriesOfTheirTypeUnderEachKey) {
    ScratchDefaults scratch;
    // Only A and F hold usable whole numbers. The others are a string, a fraction, 2^64 - 1, which
    // no signed 64-bit integer can hold, and a null; each is skipped without losing its
    // neighbours.
    scratch.defaults.set(MeetingFollowUpDefaults::relabelAttemptsKey,
                         json{{"A", 1}, {"B", "2"}, {"C", 1.5}, {"D", 18446744073709551615ULL}, {"E", nullptr}, {"F", 2}});
    scratch.defaults.set(MeetingFollowUpDefaults::dismissedOffersKey,
                         json{{"A", "run-1"}, {"B", 7}, {"C", json::array({"run-2"})}});
    EXPECT_EQ(MeetingFollowUpDefaults::loadAttempts(scratch.defaults), (RelabelAttempts{{"A", 1}, {"F", 2}}));
    EXPECT_EQ(MeetingFollowUpDefaults::loadDismissed(scratch.defaults), (DismissedOffers{{"A", "run-1"}}));

    ScratchDefaults other;
    // Here the whole value is wrong, a string and an array where an object belongs, so there are
    // no entries to pick from.
    other.defaults.set(MeetingFollowUpDefaults::relabelAttemptsKey, "A:1");
    other.defaults.set(MeetingFollowUpDefaults::dismissedOffersKey, json::array({"A"}));
    EXPECT_EQ(MeetingFollowUpDefaults::loadAttempts(other.defaults), RelabelAttempts{});
    EXPECT_EQ(MeetingFollowUpDefaults::loadDismissed(other.defaults), DismissedOffers{});

    ScratchDefaults missing;
    EXPECT_EQ(MeetingFollowUpDefaults::loadAttempts(missing.defaults), RelabelAttempts{});
    EXPECT_EQ(MeetingFollowUpDefaults::loadDismissed(missing.defaults), DismissedOffers{});
}

TEST(MeetingFollowUpDefaults, SavesEachValueWholeBesideTheOtherKeys) {
    ScratchDefaults scratch;
    scratch.defaults.set("meeting.sourceNotice", "kept");
    MeetingFollowUpDefaults::saveAttempts({{"A", 2}}, scratch.defaults);
    MeetingFollowUpDefaults::saveDismissed({{"B", "run-1"}}, scratch.defaults);
    // Comparing the complete file pins the exact key names and shows that neither save disturbed
    // the other or the unrelated key.
    EXPECT_EQ(scratch.file(), (json{{"meeting.sourceNotice", "kept"},
                                    {"meeting.relabelAttempts", {{"A", 2}}},
                                    {"meeting.namingOffersDismissed", {{"B", "run-1"}}}}));
    // Saving replaces and does not merge: A is gone, and the key stays with an empty object
    // instead of being removed.
    MeetingFollowUpDefaults::saveAttempts({}, scratch.defaults);
    EXPECT_EQ(scratch.file().at("meeting.relabelAttempts"), json::object());

    // Damaged defaults are never overwritten.
    ScratchDefaults damaged;
    // Nothing has been set in this scratch folder, so it is created by hand before the damaged
    // file goes in.
    std::filesystem::create_directories(damaged.defaults.folder());
    testsupport::writeFile(damaged.defaults.fileURL(), "not JSON");
    // The capture has to exist before the save, because the log line is the only sign that the
    // save failed.
    LogCapture log;
    EXPECT_NO_THROW(MeetingFollowUpDefaults::saveDismissed({{"B", "run-1"}}, damaged.defaults));
    EXPECT_EQ(testsupport::readFile(damaged.defaults.fileURL()), "not JSON");
    EXPECT_TRUE(log.contains("Cannot store meeting.namingOffersDismissed: invalidInput"));
}

}  // namespace MeetingFollowUpDefaultsTests
}  // namespace auren
