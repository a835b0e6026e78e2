/*
 * Checks how one on/off preference is read from two keys, a current one and an older one, and how
 * writing it leaves only the current one. Each scenario works on defaults stored in its own
 * temporary folder, so nothing carries over between them. Reads go through the preference's own
 * functions, and after the first write the file is also parsed directly to see exactly which keys
 * remain.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenMeeting/Live/Launch/MeetingScreenPreference.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingScreenPreferenceTests {

using nlohmann::json;

// The user's defaults in a config folder of the test's own.
struct ScratchDefaults {
    // Must stay declared before the defaults, whose initializer uses this folder's path; members
    // are initialized in declaration order.
    testsupport::TemporaryFolder temp;
    UserDefaults defaults = UserDefaults::standard({{"XDG_CONFIG_HOME", (temp / "config").string()}}, testsupport::testEnv());
};

TEST(MeetingScreenPreference, TheCurrentKeyWinsAndTheOlderOneFillsIn) {
    const struct {
        const char* what;
        std::optional<json> current;
        std::optional<json> legacy;
        bool enabled;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, false},
        {"only the older key, on", std::nullopt, json(true), true},
        {"only the older key, off", std::nullopt, json(false), false},
        {"the current key, on", json(true), std::nullopt, true},
        {"the current key off over the older key on", json(false), json(true), false},
        {"the current key on over the older key off", json(true), json(false), true},
        {"a string counts as missing", json("true"), json(true), true},
        {"a string alone", json("true"), std::nullopt, false},
        {"a number counts as missing", json(1), std::nullopt, false},
        {"a number under the older key", std::nullopt, json(1), false},
    };
    for (const auto& c : cases) {
        ScratchDefaults scratch;
        // An empty optional leaves the key unset, which differs from storing false: a stored false
        // beats an older true.
        if (c.current) scratch.defaults.set(MeetingScreenPreference::key, *c.current);
        if (c.legacy) scratch.defaults.set(MeetingScreenPreference::legacyKey, *c.legacy);
        // Only a real JSON boolean counts. With the string "true" under the current key and true
        // under the older one, the older one decides and gives true; with the string alone the
        // result is false.
        EXPECT_EQ(MeetingScreenPreference::enabled(scratch.defaults), c.enabled) << c.what;
    }
}

TEST(MeetingScreenPreference, SettingItRetiresTheOlderKey) {
    ScratchDefaults scratch;
    scratch.defaults.set(MeetingScreenPreference::legacyKey, true);
    // An unrelated key shows that the write below touches nothing else.
    scratch.defaults.set("other", "kept");
    ASSERT_TRUE(MeetingScreenPreference::enabled(scratch.defaults));

    MeetingScreenPreference::set(false, scratch.defaults);
    EXPECT_FALSE(MeetingScreenPreference::enabled(scratch.defaults));
    // The getter can't show that the older key was removed, since the current false would win over
    // it anyway. Only the file's exact content proves it.
    EXPECT_EQ(json::parse(testsupport::readFile(scratch.defaults.fileURL())),
              json({{"meetingScreenCapture", false}, {"other", "kept"}}));

    MeetingScreenPreference::set(true, scratch.defaults);
    EXPECT_TRUE(MeetingScreenPreference::enabled(scratch.defaults));
    // The stored value must be a boolean, as the reader ignores other types.
    EXPECT_EQ(scratch.defaults.boolean(MeetingScreenPreference::key), true);
}

}  // namespace MeetingScreenPreferenceTests
}  // namespace auren
