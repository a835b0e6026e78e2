/*
 * Covers how phase strings are read and which phases count as an active meeting. Each string is
 * put into the minimal status and the whole status is decoded, so the phase passes through the
 * same reader as in real use.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "RecorderStatusFixture.hpp"

namespace auren {
namespace RecorderPhaseTests {

using nlohmann::json;

using testsupport::recorder::withChange;

// An unrecognized phase does not fail the decoding, and it counts as active rather than as ended.
// Matching is by exact case: "Exited" is unknown and active, while "exited" is not active.
TEST(RecorderPhase, UnknownStringsReadAsUnknownWhichCountsAsActive) {
    const struct {
        const char* raw;
        RecorderPhase phase;
        bool active;
    } cases[] = {
        {"starting", RecorderPhase::starting, true},
        {"recording", RecorderPhase::recording, true},
        {"paused", RecorderPhase::paused, true},
        {"waiting", RecorderPhase::waiting, true},
        {"sleeping", RecorderPhase::sleeping, true},
        {"stopping", RecorderPhase::stopping, true},
        {"transcribing", RecorderPhase::transcribing, false},
        {"postprocessing", RecorderPhase::postprocessing, false},
        {"exited", RecorderPhase::exited, false},
        {"unknown", RecorderPhase::unknown, true},
        {"hibernating", RecorderPhase::unknown, true},
        {"", RecorderPhase::unknown, true},
        {"Exited", RecorderPhase::unknown, true},
    };
    for (const auto& c : cases) {
        const auto status = JSONReader(withChange("/phase", c.raw)).decode<RecorderStatus>();
        EXPECT_EQ(status.phase, c.phase) << c.raw;
        EXPECT_EQ(isMeetingActive(status.phase), c.active) << c.raw;
    }
    // The original string is lost on reading: "hibernating" is written back as "unknown".
    const auto unknown = JSONReader(withChange("/phase", "hibernating")).decode<RecorderStatus>();
    EXPECT_EQ(json(unknown)["phase"], "unknown");
    // Nine named phases and unknown itself; a new phase changes this count and needs a row above.
    EXPECT_EQ(allCases<RecorderPhase>().size(), 10u);
}

}  // namespace RecorderPhaseTests
}  // namespace auren
