/*
 * Checks how the dictation settings are read from defaults.json: a test writes the file, reads it
 * through a new UserDefaults and compares the settings. The keys for fillers and spoken code take
 * a JSON boolean and otherwise keep their defaults, while aiFixMisheard is also read from numbers
 * and strings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenDictation/Rerun/DictationPreferences.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationPreferencesTests {

using testsupport::TemporaryFolder;

// In order: dictation locale, filler removal, AI fix, spoken code and its backticks. Of the four
// switches only the fix is off by default.
const DictationPreferences defaults{std::nullopt, true, false, true, true};

// The settings read from a defaults.json holding `text`.
DictationPreferences savedFrom(const TemporaryFolder& folder, const std::string& text) {
    // The file is overwritten before the UserDefaults is made, so one folder can serve all the
    // rows of a test.
    testsupport::writeFile(folder.path() / "defaults.json", text);
    return DictationPreferences::saved(UserDefaults(folder.path(), testsupport::testEnv()));
}

TEST(DictationPreferences, WithoutAStoreOrAReadableFileEverySettingTakesItsDefault) {
    EXPECT_EQ(DictationPreferences::saved(std::nullopt), defaults);
    TemporaryFolder folder;
    EXPECT_EQ(DictationPreferences::saved(UserDefaults(folder.path() / "missing", testsupport::testEnv())), defaults);
    // An empty object, broken JSON, an array, and a bare string that spells a key's name without
    // being an object that holds it.
    for (const std::string text : {"{}", "[not json", "[true]", "\"aiFixMisheard\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(savedFrom(folder, text), defaults);
    }
    EXPECT_EQ(DictationPreferences::appDomain, "ca.tavaro.auren.app");
}

TEST(DictationPreferences, EachKeyIsReadAsTheAppStoresIt) {
    struct Case {
        std::string stored;  // the JSON object in defaults.json
        DictationPreferences expected;
    };
    // An empty locale counts as none. Neither "no" nor 0 turns removeFillers off; both leave it
    // true. The last row moves all five settings away from their defaults, so none can pass by
    // being ignored.
    const std::vector<Case> cases{
        {R"({"dictationLocale": "fr-CA"})", {"fr-CA", true, false, true, true}},
        {R"({"dictationLocale": ""})", defaults},
        {R"({"dictationLocale": 7})", defaults},
        {R"({"removeFillers": false})", {std::nullopt, false, false, true, true}},
        {R"({"removeFillers": "no"})", defaults},
        {R"({"removeFillers": 0})", defaults},
        {R"({"spokenCode": false, "spokenCodeBackticks": false})", {std::nullopt, true, false, false, false}},
        {R"({"spokenCode": "false", "spokenCodeBackticks": null})", defaults},
        {R"({"dictationLocale": "de-DE", "removeFillers": false, "aiFixMisheard": true, "spokenCode": false,
             "spokenCodeBackticks": false})",
         {"de-DE", false, true, false, false}},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(savedFrom(folder, c.stored), c.expected);
    }
}

TEST(DictationPreferences, TheFixSettingIsReadAsAYesOrNo) {
    struct Case {
        nlohmann::json stored;
        bool on;
    };
    // Numbers other than 0 mean yes, even -2 and 0.5. Among the strings YES, true, True and 1 mean
    // yes, but on does not.
    const std::vector<Case> cases{
        {true, true},       {1, true},         {-2, true},        {0.5, true},       {"YES", true},
        {"true", true},     {"True", true},    {"1", true},       {false, false},    {0, false},
        {0.0, false},       {"no", false},     {"", false},       {"0", false},      {"on", false},
        {"false", false},   {nlohmann::json::array(), false},     {nlohmann::json::object(), false},
        {nullptr, false},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // The nested braces make an object with this one key, not an array.
        EXPECT_EQ(savedFrom(folder, nlohmann::json{{"aiFixMisheard", c.stored}}.dump()).aiFix, c.on);
    }
}

}  // namespace DictationPreferencesTests
}  // namespace auren
