/*
 * Shows that a recorder's exit record carries its archive status and stop reason as open strings,
 * so values without a named constant survive decoding and encoding, and that its optional parts
 * may be absent.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"

namespace auren {
namespace RecorderExitTests {

TEST(RecorderExit, OptionalPartsAreLeftOutAndStringsAreKeptAsRead) {
    // "powerLoss" must stay itself rather than turn into a known reason such as interrupted.
    const auto exit = AurenJSON::decode<RecorderExit>(R"({"archiveStatus":"archived","reason":"powerLoss"})");
    EXPECT_EQ(exit, (RecorderExit{.archiveStatus = "archived", .reason = StopReason{"powerLoss"}}));
    EXPECT_NE(exit.reason, StopReason::interrupted);
    EXPECT_EQ(exit.reason, StopReason{"powerLoss"});
    EXPECT_EQ(AurenJSON::encode(exit, false), R"({"archiveStatus":"archived","reason":"powerLoss"})");

    // With every part set, equality after the round trip shows that none is dropped.
    const RecorderExit full{.archiveStatus = ArchiveStatus::transcriptionIncomplete,
                            .reason = StopReason::diskLow,
                            .message = "The disk is almost full.",
                            .postprocessing = PostProcessingState::partial,
                            .postprocessingMessage = "Speaker labels are missing."};
    EXPECT_EQ(AurenJSON::decode<RecorderExit>(AurenJSON::encode(full, false)), full);
}

}  // namespace RecorderExitTests
}  // namespace auren
