/*
 * Checks the hashing, equality and JSON form of WordRef.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/WordRef.hpp"

namespace auren {
namespace WordRefTests {

TEST(WordRef, IsOneSetElementPerSegmentAndIndex) {
    // Four entries with {"a", 1} given twice leave three elements.
    const std::unordered_set<WordRef> words{{"a", 1}, {"a", 1}, {"a", 2}, {"b", 1}};
    EXPECT_EQ(words.size(), 3U);
    EXPECT_EQ(AurenJSON::encode(WordRef{"a", 1}, false), R"({"segmentID":"a","word":1})");
}

}  // namespace WordRefTests
}  // namespace auren
