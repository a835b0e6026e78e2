/*
 * Checks the two stored forms of NaturalRenderSettings, a map of strings and a JSON object, in
 * both directions. The map is read leniently, with defaults for absent or unknown values, while
 * the JSON form insists on its booleans.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalRenderSettings.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalRenderSettingsTests {

using Values = std::map<std::string, std::string>;

TEST(NaturalRenderSettings, ValuesAndBack) {
    // The fields are the fallback voice, the check and the spoken form. `check` is written in
    // either state, but `spokenForm` only when it is on.
    EXPECT_EQ((NaturalRenderSettings{std::nullopt, true, false}.values()), (Values{{"check", "on"}}));
    EXPECT_EQ((NaturalRenderSettings{"flite:slt", false, true}.values()),
              (Values{{"check", "off"}, {"fallbackVoice", "flite:slt"}, {"spokenForm", "on"}}));

    struct Row {
        Values values;
        NaturalRenderSettings expected;
    };
    // Values are compared exactly, case included. Only "off" turns the check off, so "OFF" leaves
    // it on, and only "on" turns the spoken form on, so "yes" leaves it off. Unknown keys are
    // ignored.
    const std::vector<Row> rows{
        {{}, {std::nullopt, true, false}},
        {{{"check", "On"}}, {std::nullopt, true, false}},
        {{{"check", "off"}}, {std::nullopt, false, false}},
        {{{"check", "OFF"}}, {std::nullopt, true, false}},
        {{{"spokenForm", "yes"}}, {std::nullopt, true, false}},
        {{{"spokenForm", "on"}}, {std::nullopt, true, true}},
        {{{"fallbackVoice", "espeak-ng:fr"}, {"other", "x"}}, {"espeak-ng:fr", true, false}},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalRenderSettings::fromValues(row.values), row.expected);

    for (const NaturalRenderSettings& settings :
         {NaturalRenderSettings{}, NaturalRenderSettings{"flite:awb", false, true}, NaturalRenderSettings{"", true, true}}) {
        EXPECT_EQ(NaturalRenderSettings::fromValues(settings.values()), settings);
    }
}

TEST(NaturalRenderSettings, JSONWritesTheFallbackOnlyWhenSetAndRequiresTheBooleans) {
    const NaturalRenderSettings plain{std::nullopt, true, false};
    // The text is compared as a whole, which also fixes the key order and the lack of spaces.
    EXPECT_EQ(AurenJSON::encode(nlohmann::json(plain), false), "{\"checked\":true,\"spokenForm\":false}");
    const NaturalRenderSettings full{"flite:slt", false, true};
    const std::string text = AurenJSON::encode(nlohmann::json(full), false);
    EXPECT_EQ(text, "{\"checked\":false,\"fallbackVoice\":\"flite:slt\",\"spokenForm\":true}");
    EXPECT_EQ(AurenJSON::decode<NaturalRenderSettings>(text), full);
    EXPECT_EQ(AurenJSON::decode<NaturalRenderSettings>("{\"checked\":true,\"spokenForm\":false}"), plain);
    // A boolean that is left out is an error naming its key, unlike in the map, where it takes its
    // default.
    EXPECT_EQ(testsupport::thrownMessage([] { AurenJSON::decode<NaturalRenderSettings>("{\"checked\":true}"); }),
              "spokenForm: missing");
}

}  // namespace NaturalRenderSettingsTests
}  // namespace auren
