/*
 * Runs the launch decision through a table of stored answers and launch markers, expecting one of
 * three outcomes: answered, wait or ask.
 */
#include "AurenAppModel/Shell/UpdateCheckConsent.hpp"

#include <gtest/gtest.h>

namespace auren { namespace UpdateCheckConsentTests {

namespace Consent = UpdateCheckConsent;

TEST(UpdateCheckConsent, AsksOnlyOnALaterLaunchWithoutAnAnswer) {
    struct Case {
        std::optional<bool> answer;
        bool launchedBefore;
        Consent::Launch expected;
    };
    // An answer settles the matter even on a first launch. Without one, the first launch waits and
    // a later one asks.
    const std::vector<Case> cases = {
        {true, false, Consent::Answered{true}}, {true, true, Consent::Answered{true}},
        {false, true, Consent::Answered{false}}, {std::nullopt, false, Consent::Wait{}},
        {std::nullopt, true, Consent::Ask{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.answer ? (*c.answer ? "yes" : "no") : "none") << " " << c.launchedBefore);
        EXPECT_EQ(Consent::launch(c.answer, c.launchedBefore), c.expected);
    }
}

}}  // namespace auren::UpdateCheckConsentTests
