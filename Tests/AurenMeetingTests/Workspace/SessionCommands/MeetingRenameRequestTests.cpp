/*
 * Checks how text typed into a meeting's name field becomes a rename request, or none, and what
 * the field shows when it opens. The tests build list rows through one helper, so the cases differ
 * in the name, its source, the generated title and the transcript that title was made for. Each
 * typed case goes through both the static rule on a row and the edit object that wraps a row, and
 * the two must agree. Further tests cover the request a retry repeats and the equality of requests
 * and edits.
 */
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameEdit.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {
namespace MeetingRenameRequestTests {

using Request = MeetingRenameRequest;

const std::string defaultName = "Meeting 2026-03-04 09:30";
const std::string generatedTitle = "Budget review";

// A row of the meeting list on transcript TR1, named `name` from `source`,
// with a summary titled `title` made for transcript `summaryOf`.
SessionSummary row(const std::string& name, const MeetingNameSource& source,
                   const std::optional<std::string>& title = std::nullopt, const std::string& summaryOf = "TR1") {
    SessionSummary summary;
    summary.id = "6F1C7A52-1B7E-4F0A-9C1D-2E3F4A5B6C7D";
    summary.directory = "/sessions/6F1C7A52-1B7E-4F0A-9C1D-2E3F4A5B6C7D.auren";
    summary.name = name;
    summary.nameSource = source;
    // Fixed for all rows, so passing "TR0" as `summaryOf` is enough to give a row a summary of
    // another transcript, whose title then does not count as shown.
    summary.transcriptID = "TR1";
    // An empty title still makes a record, because a present "" is not nullopt. That row shows its
    // name instead of the title.
    if (title) {
        MeetingSummaryRecord record;
        record.sessionID = summary.id;
        record.transcriptID = summaryOf;
        record.title = *title;
        summary.generatedSummary = record;
    }
    return summary;
}

TEST(MeetingRenameRequest, TypedTextBecomesARequestOnlyWhenItChangesSomething) {
    struct Case {
        const char* what;
        SessionSummary row;
        std::string typed;
        std::optional<Request> expected;
    };
    const SessionSummary userNamed = row("Standup", MeetingNameSource::user, generatedTitle);
    const SessionSummary titled = row(defaultName, MeetingNameSource::defaultName, generatedTitle);
    const SessionSummary untitled = row(defaultName, MeetingNameSource::defaultName);
    // The typed text is tidied first, so " Budget  review " equals the shown "Budget review" and
    // gives no request. Blank text asks for the generated name, which changes something only where
    // the name counts as the user's: "" on "Standup" gives generated(), but "  " on a default name
    // gives none.
    const std::vector<Case> cases = {
        {"saved unchanged", userNamed, "Standup", std::nullopt},
        {"saved unchanged with a generated title", titled, generatedTitle, std::nullopt},
        {"saved unchanged with the default name", untitled, defaultName, std::nullopt},
        {"cleared on a user-named row", userNamed, "", Request::generated()},
        {"blanked on a user-named row", userNamed, " \n\t", Request::generated()},
        {"cleared on a generated title", titled, "", std::nullopt},
        {"cleared on a default name", untitled, "  ", std::nullopt},
        {"the generated title typed with spaces", titled, " Budget  review ", std::nullopt},
        {"the default name typed over a generated title", titled, defaultName, Request::user(defaultName)},
        {"the same user name with spaces and a line break", userNamed, "  Standup\n", std::nullopt},
        {"a new name on a user-named row", userNamed, "  Retro ", Request::user("Retro")},
        {"a user-named row given its generated title", userNamed, generatedTitle, Request::user(generatedTitle)},
        {"a new name on a default name", untitled, "Kick-off", Request::user("Kick-off")},
        {"a summary of an older transcript is not shown", row(defaultName, MeetingNameSource::defaultName,
                                                               generatedTitle, "TR0"),
         generatedTitle, Request::user(generatedTitle)},
        {"an unknown source counts as the user's", row("Standup", MeetingNameSource("later"), generatedTitle), "",
         Request::generated()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Request::name(c.typed, c.row), c.expected) << c.what;
        EXPECT_EQ(MeetingRenameEdit(c.row).request(c.typed), c.expected) << c.what;
    }
}

TEST(MeetingRenameRequest, ARetryRepeatsTheRowsNaming) {
    // The row's name source picks the request: a user's name is sent again as typed, while a
    // default or generated source asks for generation again, whatever name the row holds.
    EXPECT_EQ(Request::retry(row("Standup", MeetingNameSource::user)), Request::user("Standup"));
    EXPECT_EQ(Request::retry(row(defaultName, MeetingNameSource::defaultName, generatedTitle)), Request::generated());
    EXPECT_EQ(Request::retry(row(generatedTitle, MeetingNameSource::generated)), Request::generated());
    EXPECT_EQ(Request::user("A").typedName(), "A");
    EXPECT_EQ(Request::generated().typedName(), std::nullopt);
    EXPECT_NE(Request::user("A"), Request::user("B"));
    // An empty user name and a request for generation must stay distinct, so equality cannot rest
    // on the text alone.
    EXPECT_NE(Request::user(""), Request::generated());
}

TEST(MeetingRenameEdit, TheFieldStartsWithTheTitleShown) {
    const MeetingRenameEdit titled(row(defaultName, MeetingNameSource::defaultName, generatedTitle));
    EXPECT_EQ(titled.text(), generatedTitle);
    EXPECT_EQ(titled.sessionID(), "6F1C7A52-1B7E-4F0A-9C1D-2E3F4A5B6C7D");
    EXPECT_EQ(MeetingRenameEdit(row("Standup", MeetingNameSource::user, generatedTitle)).text(), "Standup");
    // An empty generated title falls back to the row's name, and so does the title of a summary
    // made for TR0 in the next check.
    EXPECT_EQ(MeetingRenameEdit(row(defaultName, MeetingNameSource::defaultName, "")).text(), defaultName);
    EXPECT_EQ(MeetingRenameEdit(row(defaultName, MeetingNameSource::defaultName, generatedTitle, "TR0")).text(),
              defaultName);
    SessionSummary other = titled.original;
    // The shown title and the session ID stay the same here, so an equality that looked at the
    // visible text alone would fail this check.
    other.bytes = 1;
    EXPECT_NE(MeetingRenameEdit(other), titled) << "rows compare in every field";
}

}  // namespace MeetingRenameRequestTests
}  // namespace auren
