/*
 * Checks the stored description of a diarization engine, including its nested models and its
 * string-to-string configuration. Empty lists and maps are written out rather than dropped.
 * Decoding insists on the configuration key and on text values inside it.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace DiarizationEngineInfoTests {

using testsupport::decodeFailure;

TEST(DiarizationEngineInfo, EmptyListsAreWrittenAndConfigurationIsRequired) {
    const DiarizationEngineInfo info{"engine", "1.2", {}, {"m", "r"}, 256, {}};
    const auto text = AurenJSON::encode(info, false);
    // The model list and the configuration are both empty here, yet appear as [] and {}.
    EXPECT_EQ(text, R"({"configuration":{},"embeddingDimension":256,"embeddingModel":{"id":"m","revision":"r"},)"
                    R"("engine":"engine","engineVersion":"1.2","models":[]})");
    EXPECT_EQ(AurenJSON::decode<DiarizationEngineInfo>(text), info);

    const DiarizationEngineInfo full{"engine", "1.2", {{"repo", "rev", "abc"}}, {"m", "r"}, 256, {{"threshold", "0.7"}}};
    EXPECT_EQ(testsupport::roundTrip(full), full);

    EXPECT_EQ(decodeFailure<DiarizationEngineInfo>(
                  R"({"embeddingDimension":256,"embeddingModel":{"id":"m","revision":"r"},"engine":"e","engineVersion":"1","models":[]})"),
              "configuration: missing");
    // The failure path reaches into the map, so the message names the entry k and not just the
    // configuration.
    EXPECT_EQ(decodeFailure<DiarizationEngineInfo>(
                  R"({"configuration":{"k":1},"embeddingDimension":256,"embeddingModel":{"id":"m","revision":"r"},"engine":"e","engineVersion":"1","models":[]})"),
              "configuration.k: expected a string");
}

}  // namespace DiarizationEngineInfoTests
}  // namespace auren
