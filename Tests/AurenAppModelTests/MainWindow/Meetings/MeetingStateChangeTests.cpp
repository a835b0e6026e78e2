/*
 * Feeds pairs of meeting states to MeetingStateChange::of and checks which of three effects the
 * meeting list gets: a new read of the catalog, a redraw of its rows, or a change to the header
 * alone. The state before travels inside a MeetingWorkState and the state after is a separate
 * argument, so the call has to come while the work still holds the old state.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingStateChange.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace MeetingStateChangeTests {

using Effect = MeetingStateChange::Effect;

const std::string first = "11111111-1111-4111-8111-111111111111";
const std::string second = "22222222-2222-4222-8222-222222222222";

// Puts the session ID both in the state and in its status, so the two agree on which meeting is
// followed. The sequence lets two statuses of the same phase differ, as in the row for a fresh
// status.
MeetingState active(const std::string& sessionID, RecorderPhase phase, std::int64_t sequence = 1) {
    RecorderStatus status;
    status.sessionID = sessionID;
    status.phase = phase;
    status.sequence = sequence;
    return MeetingState::Active{sessionID, status};
}

// Another followed meeting, or none, reads the catalog again; a phase the
// followed meeting moves into shows the rows again; a fresh status in the
// same phase, or a state that follows no meeting, leaves the header alone to
// follow.
TEST(MeetingStateChange, TheListReadsAgainShowsItsRowsOrOnlyItsHeader) {
    struct Case {
        const char* name;
        MeetingState before;
        MeetingState after;
        Effect effect;
    };
    // A failure does not count as following a meeting even when it carries a session ID:
    // Active{first} to Failed{first} reads again, as Finishing{first} to Idle does. Idle to a
    // failure without a session goes from none to none and touches the header alone. Recording and
    // waiting count as one phase, so that step redraws no rows.
    const std::vector<Case> cases{
        {"idle stays idle", MeetingState::Idle{}, MeetingState::Idle{}, Effect::headerOnly},
        {"a start without a session fails", MeetingState::Idle{}, MeetingState::Failed{std::nullopt, "No microphone."},
         Effect::headerOnly},
        {"a meeting starts", MeetingState::Idle{}, MeetingState::Starting{first, Date{}, std::nullopt},
         Effect::readAgain},
        {"its recorder reports recording", MeetingState::Starting{first, Date{}, 42},
         active(first, RecorderPhase::recording), Effect::showRowsAgain},
        {"a fresh status while recording", active(first, RecorderPhase::recording, 1),
         active(first, RecorderPhase::recording, 2), Effect::headerOnly},
        {"waiting is still recording", active(first, RecorderPhase::recording),
         active(first, RecorderPhase::waiting), Effect::headerOnly},
        {"paused", active(first, RecorderPhase::recording), active(first, RecorderPhase::paused),
         Effect::showRowsAgain},
        {"being saved", active(first, RecorderPhase::recording), MeetingState::Finishing{first, std::nullopt},
         Effect::showRowsAgain},
        {"saving reported while finishing", MeetingState::Finishing{first, std::nullopt},
         MeetingState::Finishing{first, RecorderStatus{}}, Effect::headerOnly},
        {"another meeting is followed", active(first, RecorderPhase::recording),
         active(second, RecorderPhase::recording), Effect::readAgain},
        {"saved", MeetingState::Finishing{first, std::nullopt}, MeetingState::Idle{}, Effect::readAgain},
        {"it stops abnormally", active(first, RecorderPhase::recording),
         MeetingState::Failed{first, "The recorder quit."}, Effect::readAgain},
    };
    for (const auto& test : cases) {
        MeetingWorkState work;
        work.meetingState = test.before;
        EXPECT_EQ(MeetingStateChange::of(work, test.after), test.effect) << test.name;
    }
}

}  // namespace MeetingStateChangeTests
}  // namespace auren
