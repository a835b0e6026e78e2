/*
 * Checks the text that the speaker commands print and the arguments they accept, first through
 * static SpeakerCommand calls and then through runs of the tool. The tests that need a session
 * build it in one order: label the meeting with a run of three turns, then add journal edits or
 * recognition matches, then load it, since a loaded view is what header, listing, turnIDs and
 * listedSpeaker read. The flags and preview tests need no session and feed values straight in. The
 * last two tests start the tool itself and compare its exit status and both output streams.
 * Expected strings are exact, so a change of wording, spacing or rounding shows up here.
 */
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeakerCommandTests {

using testsupport::labelledSessionMade;
using testsupport::SpeakerToolSession;

SpeakerEditAction rename(const std::string& speakerID, std::optional<std::string> name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{speakerID, std::move(name)}};
}

// The names go to T1, T2 and T3 in array order, so {"S1", "S2", "S1"} gives S1 two turns. Engine
// name and version are fixed here because the header tests compare them word for word. The arrow
// on `engine` requires that threeTurnRun has filled that optional.
DiarizationRun runWithEngine(const SpeakerToolSession& m, const std::array<std::string, 3>& speakers) {
    DiarizationRun run = testsupport::threeTurnRun(m.meeting.id(), labelledSessionMade, speakers);
    run.engine->engine = "murmel-voiceprint";
    run.engine->engineVersion = "1.0";
    return run;
}

// Only the five marks vary. The first four arguments stand in the order in which flags() prints
// them; `modified` appears there as "split".
ProjectedTurn flaggedTurn(bool overlap, bool reassigned, bool modified, bool excluded, bool uncertain) {
    return ProjectedTurn{.id = "T1",
                         .track = "mic",
                         .start = 0,
                         .end = 1,
                         .speakerID = "S1",
                         .clusterID = "c1",
                         .overlap = overlap,
                         .assignmentScore = 1,
                         .reassigned = reassigned,
                         .modified = modified,
                         .excludedFromEnrollment = excluded,
                         .uncertain = uncertain};
}

// ---- header ------------------------------------------------------------------------

TEST(SpeakerCommand, TheHeaderCountsSpeakersTurnsAndChangesWithSingularWordsForOne) {
    SpeakerToolSession two;
    two.meeting.label(runWithEngine(two, {"S1", "S2", "S1"}));
    // The session ID differs from the fixed run ID, so its first eight characters are taken from
    // the fixture and an ellipsis marks the cut.
    EXPECT_EQ(SpeakerCommand::header(two.load()), "Standup (" + two.meeting.id().substr(0, 8) +
                                                      "\u2026) \u00B7 run R1 (murmel-voiceprint 1.0) \u00B7 2 speakers "
                                                      "\u00B7 3 turns \u00B7 0 changes");

    // One speaker speaking one turn, one change, then one that no longer applies.
    SpeakerToolSession one;
    // All three slots name S1 so that, once only T1 is kept, the run mentions no second speaker
    // and both counts are one.
    DiarizationRun single = runWithEngine(one, {"S1", "S1", "S1"});
    single.turns.resize(1);
    one.meeting.label(single);
    one.meeting.journal({rename("S1", "Ann")});
    EXPECT_EQ(SpeakerCommand::header(one.load()),
              "Standup (" + one.meeting.id().substr(0, 8) +
                  "\u2026) \u00B7 run R1 (murmel-voiceprint 1.0) \u00B7 1 speaker \u00B7 1 turn \u00B7 1 change");
    // This run has no speaker S9, so the rename has nothing to act on. The header reports it in a
    // part of its own, which it leaves out while there is nothing to report, as the previous
    // expectation shows.
    one.meeting.journal({rename("S9", "Nobody")});
    EXPECT_EQ(SpeakerCommand::header(one.load()),
              "Standup (" + one.meeting.id().substr(0, 8) +
                  "\u2026) \u00B7 run R1 (murmel-voiceprint 1.0) \u00B7 1 speaker \u00B7 1 turn \u00B7 1 change "
                  "\u00B7 1 could not be applied");
}

TEST(SpeakerCommand, TheHeaderShortensTheRunIDAndLeavesOutEngineInformationItHasNot) {
    SpeakerToolSession m;
    DiarizationRun run = testsupport::threeTurnRun(m.meeting.id(), labelledSessionMade, {"S1", "S2", "S1"});
    // Sixteen characters are cut to the first eight. Unlike the session ID, the run ID gets no
    // ellipsis, which the search below proves by expecting the separator right after it.
    run.id = "0123456789ABCDEF";
    run.engine = std::nullopt;
    m.meeting.label(run);
    const std::string header = SpeakerCommand::header(m.load());
    EXPECT_NE(header.find(" \u00B7 run 01234567 \u00B7 2 speakers"), std::string::npos) << header;
    // The first and last opening parenthesis are the same one, so no empty pair was left where the
    // engine would stand.
    EXPECT_EQ(header.find('('), header.rfind('(')) << "only the session's parenthesis: " << header;
}

// ---- flags and preview -------------------------------------------------------------

TEST(SpeakerCommand, FlagsNameWhatHoldsInAFixedOrderAndNeverTheUncertainMark) {
    struct Case {
        ProjectedTurn turn;
        std::string flags;
    };
    // The second case sets the uncertain mark alone and expects an empty string; the last sets all
    // five and expects four words.
    const std::vector<Case> cases{
        {flaggedTurn(false, false, false, false, false), ""},
        {flaggedTurn(false, false, false, false, true), ""},
        {flaggedTurn(true, false, true, false, false), "overlap,split"},
        {flaggedTurn(false, true, false, true, true), "reassigned,excluded"},
        {flaggedTurn(true, true, true, true, true), "overlap,reassigned,split,excluded"},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeakerCommand::flags(c.turn), c.flags);
}

TEST(SpeakerCommand, APreviewIsOneLineOfAtMostSixtyUserPerceivedCharacters) {
    const std::string sixty(60, 'a');
    std::string accented;  // "e" and a combining acute accent: one character, three bytes
    // Sixty-one letters are one over the limit. The expected cut is at 60 * 3 = 180 bytes; a limit
    // counted in bytes would stop after 20 letters, and one counted in code points after 30.
    for (int i = 0; i < 61; ++i) accented += "e\u0301";
    struct Case {
        std::string text;
        std::string preview;
    };
    // Exactly sixty characters stay whole; at sixty-one the first sixty are kept and the ellipsis
    // follows them. A run of line breaks and tabs becomes one space, and vanishes at either end.
    // In the last case 30 + 3 + 29 = 62 characters shrink to 30 + 1 + 29 = 60, so nothing is cut.
    const std::vector<Case> cases{
        {"", ""},
        {sixty, sixty},
        {sixty + "b", sixty + "\u2026"},
        {accented, accented.substr(0, 60 * 3) + "\u2026"},
        {"a\r\n\tb", "a b"},
        {"a  b", "a  b"},  // spaces are no separators
        {"\na\u2028b\u0085c\vd\fe\u2029f\t", "a b c d e f"},
        {"\n\t\r\n", ""},
        // Breaks are taken out before the text is measured.
        {std::string(30, 'x') + "\n\n\n" + std::string(29, 'y'), std::string(30, 'x') + " " + std::string(29, 'y')},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeakerCommand::preview(c.text), c.preview) << c.text;
}

// ---- listing -----------------------------------------------------------------------

TEST(SpeakerCommand, TheSpeakerTableHasASeventhColumnOnlyWhenASpeakerHasASuggestion) {
    SpeakerToolSession m;
    m.people({testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade)});
    m.meeting.label(runWithEngine(m, {"S1", "S2", "S1"}));
    m.meeting.journal({rename("S1", "Bo Lee")});

    const std::vector<std::string> plain = SpeakerCommand::listing(m.load(), false);
    // Five lines: the header, an empty line, the column titles and one row per speaker.
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[1], "");
    EXPECT_EQ(plain[2], "  #  Speaker  Name       Talk   Turns  Label");
    // S1's talk time is 00:07 although its two turns each span three whole seconds in the turn
    // table, so fractions of a second must survive until the sum is made.
    EXPECT_EQ(plain[3], "  1  S1       Bo Lee     00:07      2  renamed");
    EXPECT_EQ(plain[4], "  2  S2       Speaker 2  00:03      1  diarizer");

    // Only S2 gets a match, so its row alone grows. The column titles and S1's row must stay as
    // they were, without padding for the extra column. The score 0.314 is shown with two decimals.
    m.meeting.recognize({SpeakerMatch{"S2", "P1", "", 0.314, RecognitionTier::possible}});
    const std::vector<std::string> suggested = SpeakerCommand::listing(m.load(), false);
    ASSERT_EQ(suggested.size(), 5u);
    EXPECT_EQ(suggested[2], "  #  Speaker  Name       Talk   Turns  Label");
    EXPECT_EQ(suggested[3], "  1  S1       Bo Lee     00:07      2  renamed");
    EXPECT_EQ(suggested[4], "  2  S2       Speaker 2  00:03      1  diarizer  suggestion: Maybe Ann (0.31)");
}

TEST(SpeakerCommand, TheTurnTableShowsEachTurnsSpeakerScoreFlagsAndPreview) {
    // The texts are changed before the session is built, because the fixture takes the transcript
    // in its constructor.
    Transcript transcript = testsupport::threeSegmentTranscript(labelledSessionMade);
    transcript.segments[0].text = "a b\r\n\tc d";  // the words keep their offsets
    transcript.segments[2].text = std::string(61, 'z');
    SpeakerToolSession m(transcript);
    DiarizationRun run = runWithEngine(m, {"S1", "S2", "S2"});
    run.turns[0].overlap = true;
    // 0.125 is exact in binary and lies halfway between two printed values; the row expects the
    // tie to go to the even digit, 0.12.
    run.turns[0].assignmentScore = 0.125;
    run.turns[2].assignmentScore = 0.5;
    m.meeting.label(run);
    // Reassigning T2 to no speaker makes its row read "Unknown speaker", while the exclusion of T3
    // only adds a flag.
    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::ReassignTurns{{"T2"}, std::nullopt}},
                       SpeakerEditAction{SpeakerEditAction::ExcludeFromEnrollment{{"T3"}}}});
    LoadedSpeakers loaded = m.load();
    // A view edited by hand: S2 speaks T3 but is not listed.
    auto& speakers = loaded.view.speakers;
    ASSERT_EQ(speakers.size(), 2u);
    ASSERT_EQ(speakers.back().id, "S2");
    // With S2 gone from the list there is no name to look up for T3, so its row falls back to the
    // bare ID. The assertions above make sure that the entry removed is S2.
    speakers.pop_back();

    const std::vector<std::string> lines = SpeakerCommand::listing(loaded, true);
    // Header, empty line, titles and the one speaker left make four lines; then come an empty line
    // and three turns, which have no titles of their own.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "  T1  00:00:00\u201300:00:03  mic     Speaker 1        0.12  overlap     a b c d");
    EXPECT_EQ(lines[6], "  T2  00:00:10\u201300:00:13  system  Unknown speaker  1.00  reassigned  e f g h");
    EXPECT_EQ(lines[7], "  T3  00:00:20\u201300:00:23  mic     S2               0.50  excluded    " +
                            std::string(60, 'z') + "\u2026");
    // Columns are padded to line up, so a row that ends early could trail spaces; no line may.
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
    }
}

TEST(SpeakerCommand, TurnsOnLabelsWithoutTurnsEndInOneEmptyLine) {
    SpeakerToolSession m;
    DiarizationRun run = runWithEngine(m, {"S1", "S2", "S1"});
    run.turns.clear();
    m.meeting.label(run);
    const std::vector<std::string> without = SpeakerCommand::listing(m.load(), false);
    // The empty line that parts the two tables is printed even when no turn follows it.
    std::vector<std::string> with = without;
    with.emplace_back();
    EXPECT_EQ(SpeakerCommand::listing(m.load(), true), with);
}

// ---- turnIDs -------------------------------------------------------------------------

TEST(SpeakerCommand, TurnArgumentsGiveEachTurnOnceInTheirOrderOrTheFirstRefusal) {
    SpeakerToolSession m;
    m.meeting.label(runWithEngine(m, {"S1", "S2", "S1"}));
    const LoadedSpeakers loaded = m.load();
    EXPECT_EQ(SpeakerCommand::turnIDs({}, std::nullopt, loaded.view), std::vector<std::string>{});
    // T3 by ID and by a time inside it, T1 by a time and by its ID in another case.
    EXPECT_EQ(SpeakerCommand::turnIDs({"t3", "0:21.5", "1.5", "T1", "T3"}, std::nullopt, loaded.view),
              (std::vector<std::string>{"T3", "T1"}));
    // T2 is valid, T9 is refused, and "soon" is never reported: the first bad argument ends the
    // whole call.
    EXPECT_EQ(testsupport::thrownMessage(
                  [&] { SpeakerCommand::turnIDs({"T2", "T9", "soon"}, std::nullopt, loaded.view); }),
              "There is no turn T9 in the current speaker labels. List them with murmel speakers list --turns.");
    // The track name is checked even though T1 is named by its ID and needs no track to be found.
    EXPECT_EQ(testsupport::thrownMessage([&] { SpeakerCommand::turnIDs({"T1"}, "speaker", loaded.view); }),
              "Unknown track \u201Cspeaker\u201D: use mic or system.");
}

TEST(SpeakerCommand, TheWordUnknownIsNoListedSpeaker) {
    SpeakerToolSession m;
    m.meeting.label(runWithEngine(m, {"S1", "S2", "S1"}));
    const LoadedSpeakers loaded = m.load();
    // A bare number is the row number from the # column of the listing.
    EXPECT_EQ(SpeakerCommand::listedSpeaker("2", loaded.view), "S2");
    EXPECT_EQ(testsupport::thrownMessage([&] { SpeakerCommand::listedSpeaker("Unknown", loaded.view); }),
              "\u201Cunknown\u201D is not a speaker here; name a listed speaker.");
}

// ---- run -------------------------------------------------------------------------------

TEST(SpeakerCommand, AChangeSavedWithoutItsExportsEndsAsPartlyDoneAndStaysSaved) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    const std::filesystem::path exports = SessionPaths::exports(m.meeting.session());
    // A regular file at the folder's path stops the exports from being written whatever the user's
    // permissions are. The folder has to go first, as a file cannot be written over it.
    std::filesystem::remove_all(exports);
    testsupport::writeFile(exports, "a file where the exports folder goes");

    const testsupport::ToolRun renamed = m.speakers("rename", {"S1", "Ann"});
    // Status 3 tells a partly done change from success. The success line still goes to standard
    // output, and the failure takes one line on standard error.
    EXPECT_EQ(renamed.status, 3);
    EXPECT_EQ(renamed.out, "Renamed S1 to Ann.\n");
    EXPECT_EQ(renamed.err.rfind("Error: The change was saved, but the exports could not be rewritten: ", 0), 0u)
        << renamed.err;
    EXPECT_EQ(testsupport::linesOf(renamed.err).size(), 1u) << renamed.err;
    EXPECT_EQ(m.load().view.speakers.front().name, "Ann");

    // A new speaker made so is not made again by a retry of the same words.
    const testsupport::ToolRun created = m.speakers("assign", {"T2", "--to", "new:Bo"});
    EXPECT_EQ(created.status, 3) << created.err;
    // The first run already gave T2 to Bo, so the same words change nothing and the count below
    // stays at one.
    const testsupport::ToolRun retried = m.speakers("assign", {"T2", "--to", "new:Bo"});
    EXPECT_EQ(retried.out, "Nothing to change; the speaker labels already look like that.\n");
    const LoadedSpeakers after = m.load();
    EXPECT_EQ(std::count_if(after.view.speakers.begin(), after.view.speakers.end(),
                            [](const ProjectedSpeaker& speaker) { return speaker.name == "Bo"; }),
              1);
}

// A name of 10,000 characters is saved whole, but every line that reports
// the change shows it as typed input is shown: its first 80 characters and
// an ellipsis.
TEST(SpeakerCommand, ALongNameIsCutInTheLinesThatReportTheChange) {
    const std::string name(10'000, 'x');
    const std::string shown = std::string(80, 'x') + "\u2026";
    struct ReportCase {
        const char* what;
        std::vector<std::string> arguments;  // "S" stands for the session folder
        std::string line;
    };
    const std::vector<ReportCase> cases{
        {"speakers rename", {"speakers", "rename", "S", "S1", name}, "Renamed S1 to " + shown + "."},
        {"speakers link to a new person", {"speakers", "link", "S", "S2", "new:" + name},
         "Linked S2 to " + shown + "."},
        {"people rename", {"people", "rename", "P1", name}, "Renamed P1 to " + shown + "."},
        {"people merge", {"people", "merge", name, "P1"}, "Merged " + shown + " into Ann."},
    };
    // Each case gets a new session, so a rename or merge in one cannot alter the people the next
    // one starts from.
    for (const ReportCase& given : cases) {
        SpeakerToolSession m;
        // P2 carries the long name so that the merge case can find a person by it.
        m.people({testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade),
                  testsupport::samplePerson("P2", name, {}, labelledSessionMade)});
        m.meeting.label({"S1", "S2", "S3"});
        std::vector<std::string> arguments = given.arguments;
        for (std::string& argument : arguments) {
            // The session's path is known only now. The match is on the whole argument, so "S1"
            // and "S2" pass through untouched.
            if (argument == "S") argument = m.meeting.session().string();
        }
        const testsupport::ToolRun run = testsupport::runMurmel(arguments, m.environment());
        EXPECT_EQ(run.status, 0) << given.what << "\n" << run.err;
        EXPECT_EQ(run.out, given.line + "\n") << given.what;
        // The full name must not slip out through the log or error stream either.
        EXPECT_EQ(run.err.find(name), std::string::npos) << given.what;
    }
}

}  // namespace SpeakerCommandTests
}  // namespace auren
