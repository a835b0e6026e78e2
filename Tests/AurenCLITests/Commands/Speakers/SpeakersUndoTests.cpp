/*
 * Renames two speakers, then undoes until nothing is left, checking the output and the reloaded
 * names after each successful step.
 */
#include "AurenCLI/Commands/Speakers/SpeakersUndo.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersUndoTests {

using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

TEST(SpeakersUndo, TakesBackTheNewerChangeFirstThenTheOlderThenRefuses) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    // The order of the renames matters: S2's is the newer, so it must be undone first.
    ASSERT_EQ(m.speakers("rename", {"S1", "Ann"}).status, 0);
    ASSERT_EQ(m.speakers("rename", {"S2", "Bo"}).status, 0);

    const ToolRun newer = m.speakers("undo");
    EXPECT_EQ(newer.status, 0) << newer.err;
    EXPECT_EQ(newer.out, "Undid: Renamed S2 to Bo.\n");
    EXPECT_EQ(m.load().view.speakers.at(0).name, "Ann");
    // With no earlier name to return to, S2 shows its numbered default again, while Ann stays.
    EXPECT_EQ(m.load().view.speakers.at(1).name, "Speaker 2");

    const ToolRun older = m.speakers("undo");
    EXPECT_EQ(older.status, 0) << older.err;
    EXPECT_EQ(older.out, "Undid: Renamed S1 to Ann.\n");
    EXPECT_EQ(m.load().view.speakers.at(0).name, "Speaker 1");

    // An undo does not count as a change itself, so a third one is refused instead of bringing a
    // name back.
    const ToolRun none = m.speakers("undo");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "Error: There is no speaker change to undo.\n");
}

}  // namespace SpeakersUndoTests
}  // namespace auren
