/*
 * Checks what the speakers group shows: its help, the listing of a labelled session as text and
 * JSON, and the refusals when a session cannot be listed. Text output is compared with the lines
 * SpeakerCommand::listing builds from the same session, so the layout is defined there and a few
 * phrases are pinned here. The listing goes to standard output while notes and errors go to
 * standard error, which keeps the JSON parseable even when a note is given.
 */
#include "AurenCLI/Commands/Speakers/SpeakersList.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/SessionFolders.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersListTests {

using nlohmann::json;
using testsupport::labelledSessionMade;
using testsupport::runMurmel;
using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

// Ends every line with a newline, the last included, to match the printed output; an empty list
// gives an empty string.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(SpeakersList, TheGroupComesAfterSessionAndListsItsCommandsInOrder) {
    const ToolRun root = runMurmel({"--help"});
    EXPECT_EQ(root.status, 0) << root.err;
    // The newline and two spaces tie the match to an entry at the start of a help line, so the
    // same word inside a sentence does not count.
    const auto session = root.out.find("\n  session ");
    const auto speakers = root.out.find("\n  speakers ");
    // npos is the largest value of its type, so without the explicit checks a missing speakers
    // entry would still satisfy session < speakers.
    EXPECT_TRUE(session != std::string::npos && speakers != std::string::npos && session < speakers) << root.out;

    const ToolRun group = runMurmel({"speakers"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("List and correct the speaker labels of a session, and link speakers to people."),
              std::string::npos)
        << group.out;
    EXPECT_NE(group.out.find("(AUREN_DATA_DIR, or ~/.local/share/Auren/Sessions)"), std::string::npos) << group.out;
    // Holds the offset of the last entry found. Each name must lie beyond it, so swapping two
    // commands in the help fails the test.
    std::size_t previous = 0;
    for (const char* name : {"list", "rename", "merge", "assign", "split", "exclude", "undo", "link", "me", "reject"}) {
        const auto at = group.out.find("\n  " + std::string(name) + " ");
        EXPECT_TRUE(at != std::string::npos && at > previous) << name << "\n" << group.out;
        previous = at;
    }
    // embed is expected to stay out of the commands the group lists.
    EXPECT_EQ(group.out.find("\n  embed "), std::string::npos) << group.out;

    // The group's text is its own: a command's help shows its own discussion or none.
    const ToolRun list = runMurmel({"speakers", "list", "--help"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("List a session's speakers, and with --turns every turn."), std::string::npos);
    EXPECT_EQ(list.out.find("AUREN_DATA_DIR"), std::string::npos) << list.out;
    const ToolRun merge = runMurmel({"speakers", "merge", "--help"});
    EXPECT_NE(merge.out.find("The speaker merged into keeps its name."), std::string::npos) << merge.out;
    EXPECT_EQ(merge.out.find("AUREN_DATA_DIR"), std::string::npos) << merge.out;
}

TEST(SpeakersList, PrintsTheListingByIDWithTurnsOrAsJSONAndNotesOnStandardErrorOnly) {
    SpeakerToolSession m;
    m.people({testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade)});
    m.meeting.label({"S1", "S2", "S1"});
    // A match of tier possible is shown as a suggestion: the score 0.31 for P1 becomes "Maybe Ann
    // (0.31)" in the listing below.
    m.meeting.recognize({SpeakerMatch{"S2", "P1", "", 0.31, RecognitionTier::possible}});

    // By session ID, looked up in the sessions folder.
    const ToolRun text = runMurmel({"speakers", "list", m.meeting.id()}, m.environment());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, joinedLines(SpeakerCommand::listing(m.load(), false)));
    EXPECT_NE(text.out.find("  suggestion: Maybe Ann (0.31)\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.err, "");

    const ToolRun turns = m.speakers("list", {"--turns"});
    EXPECT_EQ(turns.status, 0) << turns.err;
    EXPECT_EQ(turns.out, joinedLines(SpeakerCommand::listing(m.load(), true)));

    const ToolRun bare = m.speakers("list", {"--json"});
    EXPECT_EQ(bare.status, 0) << bare.err;
    const json document = json::parse(bare.out);
    EXPECT_EQ(document.at("schemaVersion"), 1);
    EXPECT_EQ(document.at("speakers").size(), 2u);
    // Without --turns the key is absent altogether, not present as an empty array.
    EXPECT_FALSE(document.contains("turns"));
    const ToolRun withTurns = m.speakers("list", {"--json", "--turns"});
    // Three labels were given for two distinct speakers, hence 3 turns here against 2 speakers
    // above.
    EXPECT_EQ(json::parse(withTurns.out).at("turns").size(), 3u);

    // An edit that no longer applies: a note after the listing, on standard error.
    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S9", "Nobody"}}});
    // The session was labelled with S1 and S2 only, so the journalled rename of S9 finds no
    // speaker and is the 1 counted here.
    const std::string note =
        "1 earlier speaker change could not be applied because the labels changed after it was made.\n";
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        const ToolRun noted = m.speakers("list", options);
        EXPECT_EQ(noted.status, 0) << noted.err;
        EXPECT_EQ(noted.err, note);
        // The word "because" matters in this search: the text listing has its own shorter "1 could
        // not be applied", checked below, which must not match.
        EXPECT_EQ(noted.out.find("could not be applied because"), std::string::npos) << noted.out;
    }
    EXPECT_NE(m.speakers("list").out.find(" \u00B7 1 could not be applied\n"), std::string::npos);
    // The parser throws on text left over after the document, so a note mixed into standard output
    // would fail here.
    EXPECT_NO_THROW((void)json::parse(m.speakers("list", {"--json"}).out));
}

TEST(SpeakersList, AnUnlabelledOrMissingSessionEndsWithItsSentenceAndNothingPrinted) {
    SpeakerToolSession m;
    // No labels are given first, so the session exists but has nothing to list.
    const ToolRun unlabelled = m.speakers("list");
    EXPECT_EQ(unlabelled.status, 1);
    EXPECT_EQ(unlabelled.out, "");
    EXPECT_EQ(unlabelled.err.rfind("Error: This meeting has no speaker labels yet. Label them with murmel session "
                                   "diarize ",
                                   0),
              0u)
        << unlabelled.err;

    // An ID in the usual form that none of these sessions has, so the lookup fails and the error
    // names the folder that was searched.
    const std::string missing = "00000000-0000-4000-8000-000000000000";
    const ToolRun none = runMurmel({"speakers", "list", missing}, m.environment());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "Error: There is no session " + missing + " in " + m.sessions().string() +
                            ". Give the path to its .auren folder instead.\n");
}

TEST(SpeakersList, AMeetingWithoutATranscriptIsRefusedWithWhatMakesOne) {
    const testsupport::SessionFolders folders;
    // The two interrupted sessions are built alike; the writer started for the second is what sets
    // them apart.
    const testsupport::BuiltSession killed = folders.interrupted({.seconds = 2});
    const testsupport::BuiltSession recording = folders.interrupted({.seconds = 2});
    // Held in a variable until the test ends, so it outlasts the runs below, where this folder has
    // to be seen as still recording.
    const auto writer = testsupport::SessionFolders::childWriter(recording.folder);
    const testsupport::BuiltSession unspoken = folders.finished({.seconds = 2});
    const struct {
        const char* name;
        testsupport::BuiltSession session;
        std::string error;
    } cases[] = {
        {"killed", killed,
         "This session was not finished properly, so it has no transcript yet; run murmel session recover " +
             killed.id + " first to make one, then label its speakers."},
        {"still recording", recording,
         "This meeting is still recording or being saved, so it has no transcript yet; try again once it is saved."},
        {"finished", unspoken, "This meeting has no transcript yet. Transcribe it before labelling speakers."},
    };
    // All three lack a transcript and end in 1, but the sentence differs with the cause: recover
    // the session, wait until it is saved, or transcribe it.
    for (const auto& c : cases) {
        const ToolRun run = runMurmel({"speakers", "list", c.session.id}, folders.environment());
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, "Error: " + c.error + "\n") << c.name;
    }
}

}  // namespace SpeakersListTests
}  // namespace auren
