#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Finishing/Summary/SessionState.hpp"

namespace auren {
namespace SessionStateTests {

struct StateCase {
    std::string status;
    RecorderLiveness liveness;
    SessionState state;
};

// A manifest that still says "recording" or "processing" is stated by who is
// behind the session, so a recorder that died is never shown as still at work.
TEST(SessionState, RecordingAndProcessingManifestsFollowTheirRecorder) {
    using L = RecorderLiveness;
    using S = SessionState;
    const std::vector<StateCase> cases = {
        {"recording", L::capturing, S::recording},     {"recording", L::processing, S::processing},
        {"recording", L::maintenance, S::processing},  {"recording", L::exited, S::interrupted},
        {"recording", L::dead, S::interrupted},        {"processing", L::capturing, S::recording},
        {"processing", L::processing, S::processing},  {"processing", L::maintenance, S::processing},
        {"processing", L::exited, S::interrupted},     {"processing", L::dead, S::interrupted},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sessionStateOf(c.status, c.liveness), c.state) << c.status << " " << rawValue(c.liveness);
    }
}

// Any other status is the state of that name whoever is behind the session;
// a status no state has (another letter case, empty, unknown) is incomplete.
TEST(SessionState, OtherStatusesAreTheStateOfTheirNameOrIncomplete) {
    using S = SessionState;
    const std::vector<std::pair<std::string, SessionState>> cases = {
        {"complete", S::complete},       {"audioOnly", S::audioOnly},
        {"transcriptionIncomplete", S::transcriptionIncomplete},
        {"incomplete", S::incomplete},   {"failed", S::failed},
        {"recovered", S::recovered},     {"interrupted", S::interrupted},
        {"damaged", S::damaged},         {"Complete", S::incomplete},
        {"RECORDING", S::incomplete},    {"", S::incomplete},
        {"finished", S::incomplete},
    };
    for (const auto& [status, state] : cases) {
        for (const auto& liveness : enumCases(RecorderLiveness{})) {
            EXPECT_EQ(sessionStateOf(status, liveness.value), state) << status << " " << liveness.rawValue;
        }
    }
}

}  // namespace SessionStateTests
}  // namespace auren
