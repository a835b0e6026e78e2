/*
 * Runs AppearanceChoice against a UserDefaults over a temporary folder. One key is written and
 * read back throughout, so each case replaces the value before it.
 */
#include "AurenAppModel/Shell/AppearanceChoice.hpp"

#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren { namespace AppearanceChoiceTests {

TEST(AppearanceChoice, ReadsTheStoredChoiceAndFallsBackToTheSystemLook) {
    testsupport::TemporaryFolder temp;
    const UserDefaults defaults(temp / "config", SystemEnv::host());
    EXPECT_EQ(AppearanceChoice::saved(defaults), AppearanceChoice::system);  // unset

    // Only the exact lower-case names count: "Dark" with a capital and the Boolean true both read
    // as the system look instead of failing.
    const std::vector<std::pair<nlohmann::json, AppearanceChoice>> stored = {
        {"light", AppearanceChoice::light}, {"dark", AppearanceChoice::dark},   {"system", AppearanceChoice::system},
        {"Dark", AppearanceChoice::system}, {true, AppearanceChoice::system},   {"", AppearanceChoice::system},
    };
    for (const auto& [value, expected] : stored) {
        SCOPED_TRACE(value.dump());
        defaults.set(AppearanceChoice::key, value);
        EXPECT_EQ(AppearanceChoice::saved(defaults), expected);
    }

    for (const AppearanceChoice& choice : AppearanceChoice::allCases()) {
        choice.store(defaults);
        // The key is spelled out here, so renaming the constant alone, which would orphan stored
        // choices, fails.
        EXPECT_EQ(defaults.string("appearance"), std::string(choice.rawValue()));
        // A second UserDefaults on the same folder must see the choice, not just the object that
        // stored it.
        EXPECT_EQ(AppearanceChoice::saved(UserDefaults(temp / "config", SystemEnv::host())), choice);
    }
}

}}  // namespace auren::AppearanceChoiceTests
