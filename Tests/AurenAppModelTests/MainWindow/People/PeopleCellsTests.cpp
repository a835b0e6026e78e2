/*
 * Checks the cells of the people and voice sample tables, which PeopleCells builds from plain data
 * as a text, a tool tip, a spoken text and an enabled flag.
 */
#include <gtest/gtest.h>

#include "AurenAppModel/MainWindow/People/PeopleCells.hpp"

namespace auren {
namespace PeopleCellsTests {

VoiceprintSample standupSample() {
    VoiceprintSample sample;
    sample.id = "a1";
    sample.sessionName = "Weekly standup with the whole team";
    sample.speechSeconds = 40;
    return sample;
}

TEST(PeopleCells, TextCellsShowTheirWholeTextAsToolTipAndSpokenText) {
    SpeakerProfile you;
    you.id = "P1";
    you.displayName = "Ann";
    you.isSelf = true;
    const PeopleCells::Cell name = PeopleCells::person(you, PeopleCells::PersonColumn::person);
    EXPECT_EQ(name, (PeopleCells::Cell{"Ann (you)", "Ann (you)", "Ann (you)", true}));
    // Busy is true here and the cell is enabled all the same: a running change blocks the forget
    // button, not the text.
    const PeopleCells::Cell meeting = PeopleCells::sample(standupSample(), PeopleCells::SampleColumn::meeting, true);
    EXPECT_EQ(meeting.text, "Weekly standup with the whole team");
    EXPECT_EQ(meeting.toolTip, meeting.text);
    EXPECT_EQ(meeting.accessibleText, meeting.text);
    EXPECT_TRUE(meeting.enabled);
}

TEST(PeopleCells, TheForgetButtonIsUsableOnlyWhileNoChangeRuns) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        const PeopleCells::Cell forget = PeopleCells::sample(standupSample(), PeopleCells::SampleColumn::forget, busy);
        // The tool tip stays empty in both rounds, unlike that of a text cell, and the enabled
        // flag is all that follows busy.
        EXPECT_EQ(forget, (PeopleCells::Cell{"Forget", "", "Forget", !busy}));
    }
}

}  // namespace PeopleCellsTests
}  // namespace auren
