/*
 * Runs exclude on a labelled session and checks its exit status, its message and the turn listing
 * that follows.
 */
#include "AurenCLI/Commands/Speakers/SpeakersExclude.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersExcludeTests {

using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

TEST(SpeakersExclude, KeepsTurnsOutOfVoiceLearning) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    const ToolRun none = m.speakers("exclude");
    EXPECT_EQ(none.status, 64);

    // Turn IDs match without regard to case and duplicates collapse, so T1, t1 and T3 are reported
    // as the two turns T1 and T3.
    const ToolRun excluded = m.speakers("exclude", {"T1", "t1", "T3"});
    EXPECT_EQ(excluded.status, 0) << excluded.err;
    EXPECT_EQ(excluded.out, "Excluded T1 and T3 from voice learning.\n");
    const ToolRun listed = m.speakers("list", {"--turns"});
    EXPECT_NE(listed.out.find("  excluded  a b c d\n"), std::string::npos) << listed.out;
}

}  // namespace SpeakersExcludeTests
}  // namespace auren
