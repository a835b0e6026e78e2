/*
 * Follows rename from its arguments to the session's journal and the exported transcript. Names
 * are cleaned before they are saved, and a rename that changes nothing succeeds without adding to
 * the journal. Mistakes in the arguments end in 64, while refusals that come from the session or
 * the name's bytes end in 1.
 */
#include "AurenCLI/Commands/Speakers/SpeakersRename.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersRenameTests {

using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

TEST(SpeakersRename, SavesTheCleanedNameOnceAndThenHasNothingToChange) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});

    // Outer spaces go and the inner run of three becomes one, so "  Ann   Lee " is saved as "Ann
    // Lee".
    const ToolRun renamed = m.speakers("rename", {"S1", "  Ann   Lee "});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "Renamed S1 to Ann Lee.\n");
    EXPECT_EQ(renamed.err, "");
    const std::string journal = m.journalBytes();
    EXPECT_EQ(testsupport::linesOf(journal).size(), 1u) << journal;
    EXPECT_NE(journal.find("\"source\":\"cli\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"name\":\"Ann Lee\""), std::string::npos) << journal;
    // The new name has to reach the exported Markdown by the time the command returns, not just
    // the journal.
    EXPECT_NE(testsupport::readFile(SessionPaths::exports(m.meeting.session()) / "transcript.md").find("Ann Lee"),
              std::string::npos);

    // A bare 1 is accepted for S1. The name is already in place, so the journal stays the same
    // byte for byte.
    const ToolRun again = m.speakers("rename", {"1", "Ann Lee"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Nothing to change; the speaker labels already look like that.\n");
    EXPECT_EQ(m.journalBytes(), journal);

    // The speaker can be addressed by the name just given, and the message still reports the ID.
    const ToolRun cleared = m.speakers("rename", {"Ann Lee", "--clear"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_EQ(cleared.out, "Cleared the name of S1.\n");
}

TEST(SpeakersRename, ANameAndClearTogetherOrNeitherIsAUsageErrorBeforeTheSessionIsRead) {
    SpeakerToolSession m;  // not labelled: a check that passed would end in 1
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A blank name counts as missing when it stands alone but as given beside --clear: S1 with two
    // spaces asks for a name, and adding --clear to that reports that both were given.
    const std::vector<Case> cases{
        {{"S1"}, "Give the new name, or --clear to remove the name."},
        {{"S1", "  "}, "Give the new name, or --clear to remove the name."},
        {{"S1", "\t\n"}, "Give the new name, or --clear to remove the name."},
        {{"S1", "Ann", "--clear"}, "Give a name or --clear, not both."},
        {{"S1", "  ", "--clear"}, "Give a name or --clear, not both."},
    };
    for (const Case& c : cases) {
        const ToolRun run = m.speakers("rename", c.arguments);
        EXPECT_EQ(run.status, 64) << c.message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error: " + c.message + "\nUsage: murmel speakers rename", 0), 0u) << run.err;
    }
}

TEST(SpeakersRename, RefusesTheUnknownSpeakerANameThatIsNotUTF8AndAnUnlabelledSession) {
    SpeakerToolSession unlabelled;
    const ToolRun none = unlabelled.speakers("rename", {"S1", "Ann"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind("Error: This meeting has no speaker labels yet.", 0), 0u) << none.err;

    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    const ToolRun unknown = m.speakers("rename", {"unknown", "Ann"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Error: \u201Cunknown\u201D is not a speaker here; name a listed speaker.\n");

    // The byte FF cannot occur in UTF-8, so the name is refused instead of being cleaned and
    // saved.
    const ToolRun bytes = m.speakers("rename", {"S1", "Ann \xFF"});
    EXPECT_EQ(bytes.status, 1);
    EXPECT_EQ(bytes.err, "Error: The name is not valid UTF-8.\n");
    // Checked after both refusals on the labelled session, so neither may have written an edit.
    EXPECT_EQ(m.journalBytes(), "");
}

}  // namespace SpeakersRenameTests
}  // namespace auren
