/*
 * Checks that an AurenError keeps its message unchanged and reports the kind of the factory that
 * made it, and that caseName gives a kind's name as text.
 */
#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace AurenErrorTests {

TEST(AurenError, CarriesOnlyItsMessage) {
    const auto error = AurenError::unavailable("No audio was kept for this dictation.");
    EXPECT_STREQ(error.what(), "No audio was kept for this dictation.");
    EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
    EXPECT_STREQ(AurenError::caseName(AurenError::Kind::permissionDenied), "permissionDenied");
    EXPECT_STREQ(AurenError::caseName(AurenError::io("x").kind()), "io");
}

}  // namespace AurenErrorTests
}  // namespace auren
