/*
 * Runs fix-words twice on one meeting and checks that the second run reports the earlier result
 * and leaves the text as it is. The two runs share the meeting on disk, so their order matters.
 * The first names the session by ID and the second by path.
 */
#include "AurenCLI/Commands/Session/SessionFixWords.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Commands/Session/SessionPassMeeting.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionFixWordsTests {

using testsupport::SessionPassMeeting;
using testsupport::ToolRun;

TEST(SessionFixWords, FixesTheWordsOnceAndFindsThemFixedTheSecondTime) {
    const SessionPassMeeting meeting;
    // Looked up by its ID in the sessions folder.
    const ToolRun first = meeting.run("fix-words", meeting.id, {});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto lines = testsupport::linesOf(first.out);
    ASSERT_EQ(lines.size(), 1U) << first.out;
    // Only the end of the line is compared, which leaves its beginning open.
    EXPECT_TRUE(lines[0].ends_with(" Fixed 1 misheard word: 1 by corrections.")) << lines[0];
    EXPECT_NE(first.err.find("Fixing misheard words\u2026\n"), std::string::npos) << first.err;
    // Read from the stored transcript and not from the output, so the fix must really have been
    // saved.
    EXPECT_EQ(meeting.currentText(), "the cat sat");

    const ToolRun second = meeting.run("fix-words", meeting.session.string(), {});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(second.out.ends_with(" The words were already fixed (1 misheard word: 1 by corrections).\n"))
        << second.out;
    EXPECT_EQ(meeting.currentText(), "the cat sat");
}

}  // namespace SessionFixWordsTests
}  // namespace auren
