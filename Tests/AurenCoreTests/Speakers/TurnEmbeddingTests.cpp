/*
 * Checks that equality of TurnEmbedding covers the whole vector, and that a non-finite number is
 * refused on encoding.
 */
#include <gtest/gtest.h>

#include <limits>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"

namespace auren {
namespace TurnEmbeddingTests {

TEST(TurnEmbedding, EqualityLooksAtEveryElementAndTheLength) {
    const TurnEmbedding a{"T1", 2.0, FloatVector{{1.0F, 2.0F}}};
    EXPECT_NE(a, (TurnEmbedding{"T1", 2.0, FloatVector{{1.0F, 2.5F}}}));
    // The shared first two elements must not hide the extra 0.0.
    EXPECT_NE(a, (TurnEmbedding{"T1", 2.0, FloatVector{{1.0F, 2.0F, 0.0F}}}));
    // JSON has no number for infinity, so encoding throws.
    EXPECT_THROW((void)AurenJSON::encode(TurnEmbedding{"T1", std::numeric_limits<double>::infinity(), {}}, false),
                 JSONEncodingError);
}

}  // namespace TurnEmbeddingTests
}  // namespace auren
