/*
 * Checks how a live meeting's phase is worked out from two sources, the current MeetingState and
 * the meeting's row in the list. A state that names the session decides alone. With any other
 * state the row's SessionState decides, and without a row the phase is saved. The tests go through
 * tables of cases that pair the two sources, after first pinning the phases' raw strings and their
 * two flags.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/LiveMeetingPhasePolicy.hpp"

namespace auren {
namespace LiveMeetingPhasePolicyTests {

// The two ids differ only in their last digit, so a match on anything less than the whole id would
// take one session for the other.
const std::string thisSession = "5C1D2E3F-0000-4000-8000-000000000001";
const std::string otherSession = "5C1D2E3F-0000-4000-8000-000000000002";

// Only the phase is set, and the rest of the status keeps its defaults, so a result can depend on
// nothing but the session id and the phase.
MeetingState active(const std::string& id, RecorderPhase phase) {
    RecorderStatus status;
    status.phase = phase;
    return MeetingState::Active{id, status};
}

// The row always carries thisSession's id. The tests that use it vary the session named by the
// state, never the one named by the row.
SessionSummary rowIn(SessionState state) {
    SessionSummary row;
    row.id = thisSession;
    row.state = state;
    return row;
}

// The table lists the phases in the order allCases returns them, because the loop compares the two
// by index. Reordering the enum therefore fails here even if the strings stay the same. Saving is
// the one phase that no longer captures but still includes volatile text.
TEST(LiveMeetingPhase, KeepsItsRawValuesAndFlags) {
    struct Case {
        LiveMeetingPhase phase;
        const char* raw;
        bool capturing;
        bool includesVolatileText;
    };
    const std::vector<Case> cases{
        {LiveMeetingPhase::starting, "starting", true, true},
        {LiveMeetingPhase::recording, "recording", true, true},
        {LiveMeetingPhase::paused, "paused", true, true},
        {LiveMeetingPhase::saving, "saving", false, true},
        {LiveMeetingPhase::saved, "saved", false, false},
        {LiveMeetingPhase::interrupted, "interrupted", false, false},
        {LiveMeetingPhase::failed, "failed", false, false},
    };
    const auto all = allCases<LiveMeetingPhase>();
    // This has to stop the test rather than just record a failure, since the loop below indexes
    // all by positions taken from cases and would read past its end if it were shorter.
    ASSERT_EQ(all.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i].value, c.phase);
        EXPECT_EQ(rawValue(c.phase), c.raw);
        EXPECT_EQ(fromRawValue<LiveMeetingPhase>(c.raw), c.phase);
        EXPECT_EQ(capturing(c.phase), c.capturing);
        EXPECT_EQ(includesVolatileText(c.phase), c.includesVolatileText);
    }
    // Raw values are matched with their case: "saved" reads back as a phase, "Saved" gives
    // nothing.
    EXPECT_EQ(fromRawValue<LiveMeetingPhase>("Saved"), std::nullopt);
}

// Several recorder phases fold into one: waiting and unknown count as recording, sleeping as
// paused, and everything from stopping to exited as saving. An exited recorder is still saving as
// long as the state is Active for this session.
TEST(LiveMeetingPhase, AStateOfThisSessionDecides) {
    struct Case {
        const char* name;
        MeetingState state;
        LiveMeetingPhase phase;
    };
    const std::vector<Case> cases{
        {"starting", MeetingState::Starting{thisSession, {}, std::nullopt}, LiveMeetingPhase::starting},
        {"recorder starting", active(thisSession, RecorderPhase::starting), LiveMeetingPhase::starting},
        {"recording", active(thisSession, RecorderPhase::recording), LiveMeetingPhase::recording},
        {"waiting", active(thisSession, RecorderPhase::waiting), LiveMeetingPhase::recording},
        {"unknown phase", active(thisSession, RecorderPhase::unknown), LiveMeetingPhase::recording},
        {"paused", active(thisSession, RecorderPhase::paused), LiveMeetingPhase::paused},
        {"sleeping", active(thisSession, RecorderPhase::sleeping), LiveMeetingPhase::paused},
        {"stopping", active(thisSession, RecorderPhase::stopping), LiveMeetingPhase::saving},
        {"transcribing", active(thisSession, RecorderPhase::transcribing), LiveMeetingPhase::saving},
        {"post-processing", active(thisSession, RecorderPhase::postprocessing), LiveMeetingPhase::saving},
        {"exited", active(thisSession, RecorderPhase::exited), LiveMeetingPhase::saving},
        {"finishing", MeetingState::Finishing{thisSession, std::nullopt}, LiveMeetingPhase::saving},
        {"failed", MeetingState::Failed{thisSession, "The recorder stopped."}, LiveMeetingPhase::failed},
    };
    // The row, whatever it says, does not count while the state is about this session.
    const std::vector<std::optional<SessionSummary>> rows{std::nullopt, rowIn(SessionState::complete),
                                                          rowIn(SessionState::interrupted)};
    // The 13 states are checked against three rows each, 39 checks in all. For example, a paused
    // recorder gives paused with no row, with a complete row and with an interrupted one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& summary : rows) {
            EXPECT_EQ(LiveMeetingPhasePolicy::of(thisSession, c.state, summary), c.phase);
        }
    }
}

// A state that names another session, or none at all, says nothing about this one. A failure
// without a session must not show this meeting as failed: with a complete row it stays saved.
TEST(LiveMeetingPhase, OtherwiseTheRowDecides) {
    const std::vector<std::pair<const char*, MeetingState>> states{
        {"idle", MeetingState::Idle{}},
        {"failed without a session", MeetingState::Failed{std::nullopt, "Could not start."}},
        {"another session failed", MeetingState::Failed{otherSession, "The recorder stopped."}},
        {"another session starts", MeetingState::Starting{otherSession, {}, 7}},
        {"another session pauses", active(otherSession, RecorderPhase::paused)},
        {"another session finishes", MeetingState::Finishing{otherSession, std::nullopt}},
    };
    struct Case {
        SessionState state;
        LiveMeetingPhase phase;
    };
    const std::vector<Case> rows{
        {SessionState::recording, LiveMeetingPhase::recording},
        {SessionState::processing, LiveMeetingPhase::saving},
        {SessionState::interrupted, LiveMeetingPhase::interrupted},
        {SessionState::complete, LiveMeetingPhase::saved},
        {SessionState::audioOnly, LiveMeetingPhase::saved},
        {SessionState::transcriptionIncomplete, LiveMeetingPhase::saved},
        {SessionState::incomplete, LiveMeetingPhase::saved},
        {SessionState::failed, LiveMeetingPhase::failed},
        {SessionState::recovered, LiveMeetingPhase::saved},
        {SessionState::damaged, LiveMeetingPhase::failed},
    };
    // Ties the table to the enum's size, so a SessionState added later stops the test until its
    // phase is decided here.
    ASSERT_EQ(rows.size(), allCases<SessionState>().size());
    for (const auto& [name, state] : states) {
        SCOPED_TRACE(name);
        // With neither a matching state nor a row, the phase falls back to saved.
        EXPECT_EQ(LiveMeetingPhasePolicy::of(thisSession, state, std::nullopt), LiveMeetingPhase::saved);
        for (const auto& c : rows) {
            // This trace adds to the one for the state's name, so a failure reports both halves of
            // the pair.
            SCOPED_TRACE(std::string(rawValue(c.state)));
            EXPECT_EQ(LiveMeetingPhasePolicy::of(thisSession, state, rowIn(c.state)), c.phase);
        }
    }
}

}  // namespace LiveMeetingPhasePolicyTests
}  // namespace auren
