/*
 * Checks that an embedding model is identified by its id and revision together, in comparison,
 * hashing and JSON.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace EmbeddingModelIDTests {

using testsupport::decodeFailure;

TEST(EmbeddingModelID, BothFieldsMakeTheIdentity) {
    const EmbeddingModelID a{"org/speaker-model/embedding.onnx", "0123456789abcdef0123456789abcdef01234567"};
    const EmbeddingModelID b{a.id, "fedcba9876543210fedcba9876543210fedcba98"};
    EXPECT_NE(a, b);
    // a goes in twice and is kept once, while b stays separate although it shares a's id.
    const std::unordered_set<EmbeddingModelID> models{a, b, a};
    EXPECT_EQ(models.size(), 2U);
    EXPECT_EQ(AurenJSON::encode(a, false),
              R"({"id":"org/speaker-model/embedding.onnx","revision":"0123456789abcdef0123456789abcdef01234567"})");
    EXPECT_EQ(testsupport::roundTrip(a), a);
    // A missing revision is an error naming the field, not an empty default.
    EXPECT_EQ(decodeFailure<EmbeddingModelID>(R"({"id":"x"})"), "revision: missing");
}

}  // namespace EmbeddingModelIDTests
}  // namespace auren
