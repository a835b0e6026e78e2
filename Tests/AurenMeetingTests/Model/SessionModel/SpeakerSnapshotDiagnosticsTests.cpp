/*
 * Checks the user-facing notes made from a snapshot's problems: their exact wording and order, the
 * quoting of the session path in suggested commands, merging, and how the values are taken from a
 * snapshot. The expected texts are built once at the top and shared by the table of cases. Apart
 * from the last test, which fills a snapshot in memory, the tests work on plain diagnostics values
 * and need no session on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

namespace auren {
namespace SpeakerSnapshotDiagnosticsTests {

// Holds only characters that need no quoting, so the expected commands below can contain the path
// as it stands.
const std::string session = "/home/ann/Meetings/2024-03-05.auren";
const std::string labelsDamaged = "The speaker labels are missing or damaged.";

// A value with nothing but its path set, which gives no notes; the tests start from it and add one
// condition at a time.
SpeakerSnapshotDiagnostics clean(const std::string& path = session) {
    SpeakerSnapshotDiagnostics value;
    value.session = path;
    return value;
}

// Put together from labelsDamaged and session, which have to stay above it: variables like these
// in one file are initialised from top to bottom, and an earlier place would read unset strings.
const std::string runProblemNote =
    labelsDamaged +
    " Speaker labels were left out, so the exports show the transcript without speakers. Label speakers again with "
    "murmel session diarize --force " +
    session + ".";
// The command here has no --force, unlike the one for damaged labels; the two notes must not be
// made to share one command.
const std::string transcriptChangedNote =
    "The transcript changed after speakers were labelled, so the exports show it without speakers. Label speakers "
    "again with murmel session diarize " +
    session + ".";
const std::string tornNote =
    "The last speaker change in this meeting was cut off while it was being saved and was skipped.";
const std::string recognitionNote =
    "The voice matches for this meeting's speakers could not be read and were left out, so no speaker is named or "
    "suggested from a remembered voice.";
const std::string meetingNote =
    "This meeting's settings (meeting.json) are damaged and were ignored; Murmel assumed the meeting type from how "
    "it was recorded.";

// For 1 the verb and pronoun change along with the noun, so the two sentences are written out in
// full.
std::string staleNote(int n) {
    return n == 1 ? "1 earlier speaker change could not be applied because the labels changed after it was made."
                  : std::to_string(n) + " earlier speaker changes could not be applied because the labels changed "
                                        "after they were made.";
}
// The advice to update ends both forms, because an unreadable line may come from a newer version
// as well as from damage.
std::string unreadableNote(int n) {
    const std::string update =
        " If you use a newer version of Murmel elsewhere, update this one before editing speakers.";
    return n == 1 ? "1 speaker change in this meeting could not be read (damaged, or saved by a newer version of "
                    "Murmel) and was skipped." + update
                  : std::to_string(n) +
                        " speaker changes in this meeting could not be read (damaged, or saved by a newer version of "
                        "Murmel) and were skipped." + update;
}
std::string skippedNote(int n) {
    return n == 1 ? "1 entry of this meeting's event log could not be read and was skipped, so the exports may miss "
                    "pauses, gaps, or markers."
                  : std::to_string(n) +
                        " entries of this meeting's event log could not be read and were skipped, so the exports may "
                        "miss pauses, gaps, or markers.";
}

// The order of the notes is fixed and does not depend on the order in which conditions were set;
// the last case sets them all to show it.
TEST(SpeakerSnapshotDiagnostics, GivesOneNotePerConditionInOrder) {
    EXPECT_TRUE(clean().notes().empty());

    struct Case {
        std::string name;
        SpeakerSnapshotDiagnostics value;
        std::vector<std::string> notes;
    };
    // Changes a fresh copy each time, so a condition set for one case does not carry over to
    // another.
    const auto with = [](auto change) {
        SpeakerSnapshotDiagnostics value = clean();
        change(value);
        return value;
    };
    // Counts give a note from 1 upwards; 0 and negative values give none. A torn tail and
    // unreadable lines are separate conditions: with both set there are two notes, the unreadable
    // lines first, and the tail is not added to their number.
    const std::vector<Case> cases{
        {"run problem", with([&](auto& v) { v.runProblem = labelsDamaged; }), {runProblemNote}},
        {"1 stale edit", with([](auto& v) { v.staleEdits = 1; }), {staleNote(1)}},
        {"2 stale edits", with([](auto& v) { v.staleEdits = 2; }), {staleNote(2)}},
        {"transcript changed", with([](auto& v) { v.transcriptChanged = true; }), {transcriptChangedNote}},
        {"1 unreadable line", with([](auto& v) { v.unreadableLines = 1; }), {unreadableNote(1)}},
        {"3 unreadable lines", with([](auto& v) { v.unreadableLines = 3; }), {unreadableNote(3)}},
        {"torn tail and unreadable lines", with([](auto& v) { v.tornTail = true, v.unreadableLines = 2; }),
         {unreadableNote(2), tornNote}},
        {"recognition", with([](auto& v) { v.recognitionUnreadable = true; }), {recognitionNote}},
        {"meeting settings", with([](auto& v) { v.meetingInfoDamaged = true; }), {meetingNote}},
        {"1 skipped event", with([](auto& v) { v.skippedEvents = 1; }), {skippedNote(1)}},
        {"4 skipped events", with([](auto& v) { v.skippedEvents = 4; }), {skippedNote(4)}},
        {"counts below 1", with([](auto& v) { v.staleEdits = -1, v.unreadableLines = -2, v.skippedEvents = -3; }),
         {}},
        {"everything",
         SpeakerSnapshotDiagnostics{.session = session,
                                    .staleEdits = 2,
                                    .transcriptChanged = true,
                                    .unreadableLines = 3,
                                    .tornTail = true,
                                    .runProblem = labelsDamaged,
                                    .recognitionUnreadable = true,
                                    .meetingInfoDamaged = true,
                                    .skippedEvents = 4},
         {runProblemNote, staleNote(2), transcriptChangedNote, unreadableNote(3), tornNote, recognitionNote,
          meetingNote, skippedNote(4)}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.notes(), c.notes) << c.name;
}

// The path goes into a command the user may paste into a shell, so it has to arrive there as one
// unchanged word.
TEST(SpeakerSnapshotDiagnostics, QuotesASessionPathTheShellWouldSplitOrExpand) {
    struct Case {
        std::string path;
        std::string word;
    };
    // Paths made of plain letters, digits and a few harmless marks stay bare; a space, a shell
    // sign, a letter such as ä or an empty path brings single quotes. A single quote cannot stand
    // inside such quotes, so ann's becomes 'ann'\''s': close, an escaped quote, open again.
    const std::vector<Case> cases{
        {session, session},
        {"/a/b_c-d+e:f@g%h,i=j.auren", "/a/b_c-d+e:f@g%h,i=j.auren"},
        {"/home/ann/My Meetings/x.auren", "'/home/ann/My Meetings/x.auren'"},
        {"/home/ann's/x.auren", "'/home/ann'\\''s/x.auren'"},
        {"/tmp/$(touch x);`id`*", "'/tmp/$(touch x);`id`*'"},
        {"/tmp/Besprechung-ä", "'/tmp/Besprechung-ä'"},
        {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerSnapshotDiagnostics::shellWord(c.path), c.word) << c.path;

    SpeakerSnapshotDiagnostics spaced = clean("/home/ann/My Meetings/x.auren");
    spaced.runProblem = labelsDamaged;
    spaced.transcriptChanged = true;
    const auto notes = spaced.notes();
    // Both notes are read by index below, so the test stops here if either is absent.
    ASSERT_EQ(notes.size(), 2U);
    // The full stop after the closing quote belongs to the sentence and not to the path, which is
    // why the quoted word ends before it.
    EXPECT_TRUE(notes[0].ends_with("murmel session diarize --force '/home/ann/My Meetings/x.auren'.")) << notes[0];
    EXPECT_TRUE(notes[1].ends_with("murmel session diarize '/home/ann/My Meetings/x.auren'.")) << notes[1];
}

// Merging is not symmetric: the receiver keeps its own session and conditions, and takes from the
// other just the higher number of unreadable lines and a torn tail.
TEST(SpeakerSnapshotDiagnostics, MergingTakesOnlyTheJournalsWorstFromTheOther) {
    const SpeakerSnapshotDiagnostics receiver{.session = session,
                                              .staleEdits = 1,
                                              .unreadableLines = 2,
                                              .runProblem = labelsDamaged,
                                              .meetingInfoDamaged = true};
    // Also sets fields that must not cross over, such as another path, 7 stale edits and 9 skipped
    // events, so a merge that copied too much would show.
    const SpeakerSnapshotDiagnostics other{.session = "/elsewhere",
                                           .staleEdits = 7,
                                           .transcriptChanged = true,
                                           .unreadableLines = 5,
                                           .tornTail = true,
                                           .recognitionUnreadable = true,
                                           .skippedEvents = 9};
    // Unreadable lines become 5, the larger of 2 and 5 and not their sum of 7. The torn tail is
    // taken over, while stale edits stay at 1 and skipped events at 0.
    EXPECT_EQ(receiver.merging(other),
              (SpeakerSnapshotDiagnostics{.session = session,
                                          .staleEdits = 1,
                                          .unreadableLines = 5,
                                          .tornTail = true,
                                          .runProblem = labelsDamaged,
                                          .meetingInfoDamaged = true}));
    // The other way round nothing changes: 5 is already the larger number, the tail is already
    // torn, and the receiver's run problem and damaged settings are not taken over.
    EXPECT_EQ(other.merging(receiver), other);
}

// Fills each source field in memory with a value that can be told from its default, so a field
// left out of the conversion makes the comparison fail.
TEST(SpeakerSnapshotDiagnostics, IsTakenFromTheSnapshot) {
    SpeakerSessionSnapshot snapshot;
    snapshot.session = session;
    // An empty snapshot has no projection, and its stale edits then count as 0.
    EXPECT_EQ(snapshot.diagnostics(), clean());

    snapshot.projection = SpeakerProjection{};
    // The diagnostics hold the number of stale edits and not the edits themselves: two entries
    // here give 2 below.
    snapshot.projection->staleEdits = {{"E1", "moved"}, {"E2", "moved"}};
    snapshot.transcriptChanged = true;
    snapshot.journal.unreadableLines = 3;
    snapshot.journal.tornTail = true;
    snapshot.runProblem = labelsDamaged;
    snapshot.recognitionUnreadable = true;
    snapshot.meetingInfoDamaged = true;
    snapshot.skippedEvents = 4;
    EXPECT_EQ(snapshot.diagnostics(),
              (SpeakerSnapshotDiagnostics{.session = session,
                                          .staleEdits = 2,
                                          .transcriptChanged = true,
                                          .unreadableLines = 3,
                                          .tornTail = true,
                                          .runProblem = labelsDamaged,
                                          .recognitionUnreadable = true,
                                          .meetingInfoDamaged = true,
                                          .skippedEvents = 4}));
    // Both ways of asking must give the same value, so a field added to one has to appear in the
    // other.
    EXPECT_EQ(SpeakerSnapshotDiagnostics::of(snapshot), snapshot.diagnostics());
}

}  // namespace SpeakerSnapshotDiagnosticsTests
}  // namespace auren
