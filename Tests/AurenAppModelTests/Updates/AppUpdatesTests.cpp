/*
 * Tests the update feature from its stored consent to the updater it runs. AppUpdates gets a
 * source that makes fake updaters and a UserDefaults on the same folder, so the answer and the
 * updater's own setting share one key. The fakes count into a log the fixture also holds, which
 * lets a test tell an updater being made from a check being started.
 */
#include "AurenAppModel/Updates/AppUpdates.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Updates/FakeUpdater.hpp"

namespace auren {
namespace AppUpdatesTests {

using apptests::FakeUpdaterLog;

// A defaults folder of its own, holding `stored` at first.
struct UpdatesFixture {
    testsupport::TemporaryFolder scratch;
    std::filesystem::path folder;
    // Shared with the fakes, so the counts can still be read after an updater is gone.
    std::shared_ptr<FakeUpdaterLog> log = std::make_shared<FakeUpdaterLog>();

    // The folder has to exist before the write, because an ofstream creates a file but no folders.
    // The settings are on disk before any AppUpdates is built from them.
    explicit UpdatesFixture(const std::string& name, const nlohmann::json& stored = nlohmann::json::object()) {
        folder = scratch / name / "config";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "defaults.json") << stored.dump();
    }

    UserDefaults defaults() const { return UserDefaults(folder, testsupport::testEnv()); }
    std::optional<nlohmann::json> stored(std::string_view key) const { return defaults().value(key); }
    // Each call builds a new AppUpdates over the same folder and log, which is how a test plays a
    // further launch of the app.
    AppUpdates updates() const { return AppUpdates(apptests::fakeUpdateSource(defaults(), log), defaults()); }
};

TEST(AppUpdatesAvailability, WithoutAFeedAKeyOrAnUpdaterNothingIsStoredOrStarted) {
    UpdatesFixture fixture("updates-unavailable");
    // Each source below is a copy of this complete one with a single part taken out, so a failure
    // points to that part.
    const UpdateSource full = apptests::fakeUpdateSource(fixture.defaults(), fixture.log);
    struct Case {
        const char* name;
        UpdateSource source;
    };
    UpdateSource noFeed = full;
    noFeed.feedAddress.reset();
    UpdateSource noKey = full;
    noKey.publicKey.reset();
    UpdateSource noUpdater = full;
    noUpdater.makeUpdater = nullptr;
    const Case cases[] = {{"this build", UpdateSource::none()},
                          {"no feed", noFeed},
                          {"no key", noKey},
                          {"no updater", noUpdater}};
    for (const Case& item : cases) {
        AppUpdates updates(item.source, fixture.defaults());
        EXPECT_FALSE(updates.available()) << item.name;
        EXPECT_FALSE(updates.launch()) << item.name;
        // The second launch matters: had the first one stored its marker, this one would ask.
        EXPECT_FALSE(updates.launch()) << item.name;
        updates.checkForUpdates();
        EXPECT_FALSE(updates.updaterRuns()) << item.name;
        EXPECT_FALSE(fixture.stored(UpdateCheckConsent::launchedBeforeKey).has_value()) << item.name;
    }
    // Not even the explicit check requests in the loop may have made an updater.
    EXPECT_EQ(fixture.log->made, 0);
    // Empty texts count as present.
    UpdateSource empty = full;
    empty.feedAddress = "";
    empty.publicKey = "";
    EXPECT_TRUE(AppUpdates(empty, fixture.defaults()).available());
}

TEST(AppUpdatesLaunch, TheFirstLaunchWaitsTheNextAsksAndAnAnswerDecides) {
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool asks;
        bool updaterRuns;
    };
    // Values of the wrong type count as missing. A marker of "yes" makes this a first launch, so
    // nothing is asked; an answer of "on" leaves the question open, so it is asked. A stored yes
    // starts the updater with or without the marker.
    const Case cases[] = {
        {"first launch", nlohmann::json::object(), false, false},
        {"launched before", {{"updateCheckLaunchedBefore", true}}, true, false},
        {"marker not a Boolean", {{"updateCheckLaunchedBefore", "yes"}}, false, false},
        {"answered yes", {{"updateCheckLaunchedBefore", true}, {"updateCheckAutomatically", true}}, false, true},
        {"answered yes, first launch", {{"updateCheckAutomatically", true}}, false, true},
        {"answered no", {{"updateCheckLaunchedBefore", true}, {"updateCheckAutomatically", false}}, false, false},
        {"answer not a Boolean", {{"updateCheckLaunchedBefore", true}, {"updateCheckAutomatically", "on"}}, true,
         false},
    };
    for (const Case& item : cases) {
        UpdatesFixture fixture("updates-launch", item.stored);
        AppUpdates updates = fixture.updates();
        ASSERT_TRUE(updates.available());
        EXPECT_EQ(updates.launch(), item.asks) << item.name;
        EXPECT_EQ(updates.updaterRuns(), item.updaterRuns) << item.name;
        // The marker is written on each launch whatever the answer, and replaces one of the wrong
        // type.
        EXPECT_EQ(fixture.stored(UpdateCheckConsent::launchedBeforeKey), nlohmann::json(true)) << item.name;
        // Starting the updater never starts a check.
        EXPECT_EQ(fixture.log->checks, 0) << item.name;
        // The log starts with true here, so false shows that the source asked the callback when it
        // made the updater.
        if (updates.updaterRuns()) EXPECT_FALSE(fixture.log->mayAskForPermission) << item.name;
    }
    // The launch after the first asks.
    UpdatesFixture fixture("updates-second");
    // Nothing is stored at first; this launch writes the marker that the next AppUpdates finds.
    EXPECT_FALSE(fixture.updates().launch());
    EXPECT_TRUE(fixture.updates().launch());
}

TEST(AppUpdatesAnswer, AnAnswerIsStoredAndAYesStartsTheUpdaterWhichANoNeverStops) {
    UpdatesFixture fixture("updates-answer");
    AppUpdates updates = fixture.updates();
    EXPECT_EQ(updates.answer(), std::nullopt);
    updates.setChecksAutomatically(false);
    EXPECT_EQ(updates.answer(), false);
    EXPECT_FALSE(updates.updaterRuns());
    // Absent rather than false: no updater is running that could have a setting.
    EXPECT_EQ(updates.runningChecksAutomatically(), std::nullopt);

    updates.setChecksAutomatically(true);
    EXPECT_EQ(updates.answer(), true);
    EXPECT_TRUE(updates.updaterRuns());
    EXPECT_EQ(updates.runningChecksAutomatically(), true);
    // A no turns the running updater's checks off and leaves it running.
    updates.setChecksAutomatically(false);
    EXPECT_TRUE(updates.updaterRuns());
    // Read through the running updater, so the no must have reached it as well as the store.
    EXPECT_EQ(updates.runningChecksAutomatically(), false);
    EXPECT_EQ(updates.answer(), false);
    // Three answers made one updater: the first no made none, the yes made it and the last no kept
    // it.
    EXPECT_EQ(fixture.log->made, 1);
    EXPECT_EQ(fixture.log->checks, 0);
}

TEST(AppUpdatesCheck, ACheckStartsOneUpdaterAndKeepsTheAnswer) {
    UpdatesFixture fixture("updates-check", {{"updateCheckAutomatically", false}});
    AppUpdates updates = fixture.updates();
    // A check the user asks for starts the updater despite the stored no. The second call reuses
    // it, giving one updater and two checks.
    updates.checkForUpdates();
    updates.checkForUpdates();
    EXPECT_EQ(fixture.log->made, 1);
    EXPECT_EQ(fixture.log->checks, 2);
    // Asking for one check is not consent to automatic ones, so the stored no stays.
    EXPECT_EQ(updates.answer(), false);
    EXPECT_FALSE(AppUpdates::updaterMayAskForPermission());
}

TEST(AppUpdatesFeed, TheQuestionNamesTheFeedsHost) {
    // The host is what remains without scheme, user, port, path and query, and the scheme may be
    // missing. In the second address "someone@" and ":8443" are dropped. Colons inside the
    // brackets of an IPv6 host are not port marks, so only ":443" is cut and the brackets stay.
    const std::pair<const char*, const char*> cases[] = {
        {"https://updates.murmel.test/appcast.xml", "updates.murmel.test"},
        {"https://someone@updates.murmel.test:8443/feed?x=1", "updates.murmel.test"},
        {"updates.murmel.test/appcast.xml", "updates.murmel.test"},
        {"https://[2001:db8::1]:443/appcast.xml", "[2001:db8::1]"},
        {"", ""},
    };
    UpdatesFixture fixture("updates-host");
    for (const auto& [address, host] : cases) {
        UpdateSource source = apptests::fakeUpdateSource(fixture.defaults(), fixture.log);
        source.feedAddress = address;
        EXPECT_EQ(AppUpdates(source, fixture.defaults()).feedHost(), host) << address;
    }
}

}  // namespace AppUpdatesTests
}  // namespace auren
