/*
 * Runs the split command through a SpeakerToolSession and checks its exit status, its messages and
 * the journal. Bad arguments give status 64 with a usage line, a cut the turn can't take gives 1,
 * and neither leaves anything in the journal.
 */
#include "AurenCLI/Commands/Speakers/SpeakersSplit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersSplitTests {

using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

TEST(SpeakersSplit, SaysWhereToSplitOnceAsAUsageError) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"T1"}, "Say where to split: --at-word N or --at TIME."},
        {{"T1", "--at-word", "2", "--at", "0:02"}, "Use --at-word or --at, not both."},
    };
    for (const Case& c : cases) {
        const ToolRun run = m.speakers("split", c.arguments);
        EXPECT_EQ(run.status, 64);
        // rfind with position 0 matches only at the start, so the rest of the usage text is free
        // to change.
        EXPECT_EQ(run.err.rfind("Error: " + c.message + "\nUsage: murmel speakers split", 0), 0u) << run.err;
    }
    EXPECT_EQ(m.speakers("split", {"T1", "--at-word", "two"}).status, 64);
    EXPECT_EQ(m.journalBytes(), "");
}

TEST(SpeakersSplit, CutsATurnAtAWordOrATimeAndRefusesTheFirstWord) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    const ToolRun first = m.speakers("split", {"T1", "--at-word", "1"});
    EXPECT_EQ(first.status, 1);
    // A cut at word 1 would leave the first part empty. With 4 words, 2 gives parts of one and
    // three words, 4 gives three and one.
    EXPECT_EQ(first.err,
              "Error: Turn T1 has 4 words; --at-word takes 2 to 4 (the word that starts the second part).\n");
    const ToolRun early = m.speakers("split", {"T1", "--at", "0"});
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.err.find(" is at or before the first word of T1; pick a later time."), std::string::npos)
        << early.err;
    // This has to be checked before the splits below succeed.
    EXPECT_EQ(m.journalBytes(), "");

    const ToolRun byWord = m.speakers("split", {"T1", "--at-word", "4"});
    EXPECT_EQ(byWord.status, 0) << byWord.err;
    EXPECT_EQ(byWord.out.rfind("Split T1 before its word 4; the second part is ", 0), 0u) << byWord.out;
    // Here a time stands in for the turn's name too. The turn is still T3 although T1 was split
    // before it.
    const ToolRun byTime = m.speakers("split", {"0:21.5", "--at", "0:21.5", "--track", "mic"});
    EXPECT_EQ(byTime.status, 0) << byTime.err;
    EXPECT_EQ(byTime.out.rfind("Split T3 before its word 3; the second part is ", 0), 0u) << byTime.out;
    // Three labelled turns plus one more from each of the two splits.
    EXPECT_EQ(m.load().view.turns.size(), 5u);
}

}  // namespace SpeakersSplitTests
}  // namespace auren
