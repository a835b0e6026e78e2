/*
 * Runs merge on a session of three turns and checks the message, the speaker that remains and the
 * refusals, which must leave the journal as it was.
 */
#include "AurenCLI/Commands/Speakers/SpeakersMerge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersMergeTests {

using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

TEST(SpeakersMerge, MovesOneSpeakersTurnsToAnother) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ann"}}});
    // The target may be given by name: Ann resolves to S1, whose two turns gain the one of S2,
    // making the 3 checked below.
    const ToolRun merged = m.speakers("merge", {"S2", "Ann"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "Merged S2 (Speaker 2) into S1 (Ann).\n");
    const LoadedSpeakers after = m.load();
    ASSERT_EQ(after.view.speakers.size(), 1u);
    EXPECT_EQ(after.view.speakers.front().turnCount, 3);
}

TEST(SpeakersMerge, RefusesOneSpeakerTwiceAndTheUnknownSpeakerLookingAtFromFirst) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ann"}}});
    // Taken after the rename, so it already holds one edit, and anything a refused merge added
    // would show.
    const std::string journal = m.journalBytes();

    // The names are compared after lookup, not as typed: ann and S1 are the same speaker.
    const ToolRun same = m.speakers("merge", {"S1", "ann"});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "Error: Both name S1; merge two different speakers.\n");

    // Both arguments are bad, so an error about nobody shows that the first one is judged first.
    const ToolRun fromFirst = m.speakers("merge", {"nobody", "unknown"});
    EXPECT_EQ(fromFirst.status, 1);
    EXPECT_EQ(fromFirst.err.rfind("Error: No speaker matches \u201Cnobody\u201D. ", 0), 0u) << fromFirst.err;

    for (const auto& arguments :
         {std::vector<std::string>{"unknown", "S2"}, std::vector<std::string>{"S2", "unknown"}}) {
        const ToolRun unknown = m.speakers("merge", arguments);
        EXPECT_EQ(unknown.status, 1);
        EXPECT_EQ(unknown.err, "Error: \u201Cunknown\u201D is not a speaker here; name a listed speaker.\n");
    }
    EXPECT_EQ(m.journalBytes(), journal);
}

}  // namespace SpeakersMergeTests
}  // namespace auren
