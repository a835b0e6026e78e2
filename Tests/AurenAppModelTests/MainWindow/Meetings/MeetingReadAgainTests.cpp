/*
 * Checks the decision whether the meeting list should be read once more, which is made from plain
 * facts and starts nothing itself. Work counts from two sides: a listed meeting whose recorder is
 * busy, or an operation the app runs.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingReadAgain.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace MeetingReadAgainTests {

SessionSummary listed(SessionState state, RecorderLiveness liveness) {
    SessionSummary row;
    row.id = "A1B2C3D4-0000-4000-8000-000000000001";
    row.state = state;
    row.liveness = liveness;
    return row;
}

// One read again is started only while the section shows, none waits and
// work may still change the list.
TEST(MeetingReadAgain, OneReadWaitsWhileTheListShowsAndWorkMayChangeIt) {
    const SessionSummary recorded = listed(SessionState::complete, RecorderLiveness::exited);
    const std::vector<SessionSummary> working{recorded, listed(SessionState::recording, RecorderLiveness::capturing)};
    const std::vector<SessionSummary> settled{recorded};
    // Has no running operation, so in the cases that use it only the listed meetings can call for
    // a read.
    const MeetingWorkState idle;
    MeetingWorkState operating;
    operating.running = {{recorded.id, "Deleting audio\u2026"}};
    struct Case {
        const char* name;
        bool onScreen;
        bool waiting;
        // Work and sessions are held by reference, so they must name locals that outlive the
        // table; a temporary written into a case would dangle by the time the loop reads it.
        const MeetingWorkState& work;
        const std::vector<SessionSummary>& sessions;
        bool due;
    };
    // The last two cases have work going on and are still not due, because a waiting read or a
    // hidden section outweighs it.
    const std::vector<Case> cases{
        {"a listed meeting records", true, false, idle, working, true},
        {"the app runs an operation", true, false, operating, settled, true},
        {"nothing works", true, false, idle, settled, false},
        {"one already waits", true, true, idle, working, false},
        {"the section is hidden", false, false, operating, working, false},
    };
    for (const auto& test : cases) {
        const MeetingReadAgain::Facts facts{
            .onScreen = test.onScreen, .waiting = test.waiting, .work = test.work, .sessions = test.sessions};
        EXPECT_EQ(MeetingReadAgain::due(facts), test.due) << test.name;
    }
}

}  // namespace MeetingReadAgainTests
}  // namespace auren
