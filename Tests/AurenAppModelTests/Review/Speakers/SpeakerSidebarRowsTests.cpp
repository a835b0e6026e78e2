/*
 * Builds the sidebar's speaker rows from an open review session and checks what each row shows.
 * The session is prepared with spoken turns, remembered people, a journalled link and voice
 * matches, and the rows are then computed from its current state. One speaker is linked, one has
 * an offer and one a name given automatically, so the three sources stay apart. Rows are computed
 * anew on each call, so a later change to the session shows up in the next call.
 */
#include "AurenAppModel/Review/Speakers/SpeakerSidebarRows.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace SpeakerSidebarRowsTests {

// Three speakers with the people store Ada (P1), Grace (P2) and Linus (P3):
// S1 linked to Ada, Grace offered for S2, S3 named Linus from a recognised
// voice.
TEST(SpeakerSidebarRows, OneRowPerSpeakerWithItsLinkOfferAndAutomaticNamePlayableOnlyWhenThePlayerIsReady) {
    testsupport::SpokenReview review({
        {.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we moved the release"},
        {.id = "T2", .track = "system", .start = 5, .end = 9, .speakerID = "S2", .words = "the export failed twice"},
        {.id = "T3", .track = "system", .start = 10, .end = 12, .speakerID = "S3", .words = "thanks everyone"},
    });
    review.remember({{"P1", "Ada"}, {"P2", "Grace"}, {"P3", "Linus"}});
    review.meeting().journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "P1"}}});
    // The tier decides what becomes of a match: the possible one for S2 ends as a suggestion to
    // confirm, the likely one for S3 as its automatic profile.
    review.meeting().recognize({SpeakerMatch{"S2", "P2", "Grace", 0.4, RecognitionTier::possible},
                                SpeakerMatch{"S3", "P3", "Linus", 0.1, RecognitionTier::likely}});
    ReviewSession& session = review.open(true);

    // Readiness may change nothing but whether rows can play; links, offers and previews must be
    // the same both times.
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "ready" : "not ready");
        const std::vector<SpeakerSidebarRow> rows = speakerSidebarRows(session, ready);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].speaker.id, "S1");
        EXPECT_EQ(rows[0].speaker.profileID, "P1");
        EXPECT_FALSE(rows[0].suggestion);
        EXPECT_EQ(rows[1].speaker.id, "S2");
        ASSERT_TRUE(rows[1].suggestion);
        EXPECT_EQ(rows[1].suggestion->profileID, "P2");
        EXPECT_FALSE(rows[1].suggestionFromVoice);
        EXPECT_EQ(rows[2].speaker.id, "S3");
        EXPECT_EQ(rows[2].automaticProfileID, "P3");
        for (const SpeakerSidebarRow& row : rows) {
            EXPECT_FALSE(row.isSelf) << row.speaker.id;
            EXPECT_FALSE(row.previews.empty()) << row.speaker.id;
        }
        // Counts the rows whose flag is set: 3 when the player is ready, 0 when it is not.
        EXPECT_EQ(std::ranges::count_if(rows, &SpeakerSidebarRow::canPlay), ready ? 3 : 0);
    }

    // The mark is set on the person, not on the speaker; S1's row picks it up through its link to
    // P1.
    session.state().people[0].isSelf = true;  // Ada, whom S1 is linked to
    const std::vector<SpeakerSidebarRow> rows = speakerSidebarRows(session, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].isSelf);
    EXPECT_FALSE(rows[1].isSelf);
    EXPECT_FALSE(rows[2].isSelf);
}

}  // namespace SpeakerSidebarRowsTests
}  // namespace auren
