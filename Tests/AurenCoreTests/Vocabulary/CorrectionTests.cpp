/*
 * Checks that Corrections whose texts are canonically equivalent compare equal and hash alike,
 * while letter case, spacing and the order of the two texts keep rules apart.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace CorrectionTests {

TEST(Correction, EqualityAndHashFollowCanonicalEquivalence) {
    const Correction composed{"caf\u00E9", "Caf\u00E9"};
    const Correction decomposed{"cafe\u0301", "Cafe\u0301"};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Correction>{}(composed), std::hash<Correction>{}(decomposed));
    EXPECT_NE(composed, (Correction{"Caf\u00E9", "Caf\u00E9"}));  // letter case counts
    EXPECT_NE(composed, (Correction{"caf\u00E9 ", "Caf\u00E9"}));  // so does spacing
    EXPECT_NE((Correction{"a", "b"}), (Correction{"b", "a"}));

    // The two forms of café fold into one element, so three rules leave 2.
    const std::unordered_set<Correction> rules{composed, decomposed, {"a", "b"}};
    EXPECT_EQ(rules.size(), 2u);
}

}  // namespace CorrectionTests
}  // namespace auren
