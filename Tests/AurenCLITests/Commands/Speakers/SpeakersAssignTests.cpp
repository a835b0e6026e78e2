/*
 * Runs the real tool's `speakers assign` on a labelled meeting and checks its exit status, its
 * messages and the edit journal it leaves. Each call is a process of its own, so calls in one test
 * share only the session folder, and a later one sees the speakers and names that earlier ones
 * saved. Refusals are checked against the journal's bytes as well, since a failed command must
 * leave them as they were.
 */
#include "AurenCLI/Commands/Speakers/SpeakersAssign.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersAssignTests {

using testsupport::labelledSessionMade;
using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

// The ID of the new speaker an assign line names.
std::string newSpeakerID(const std::string& line) {
    // Accepts upper-case hexadecimal digits only. A line without such an ID gives an empty string,
    // which then makes the comparison with the printed sentence fail.
    static const std::regex pattern("user:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::smatch found;
    return std::regex_search(line, found, pattern) ? found.str() : "";
}

TEST(SpeakersAssign, GivesTurnsToASpeakerEachTurnOnceOrToTheUnknownSpeaker) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    // T3 is given twice and counts once, and 0:01 is a time that falls within T1. The turns are
    // named in the order they were first asked for, and both go into one journal line.
    const ToolRun assigned = m.speakers("assign", {"T3", "T3", "0:01", "--to", "S2"});
    EXPECT_EQ(assigned.status, 0) << assigned.err;
    EXPECT_EQ(assigned.out, "Assigned T3 and T1 to S2 (Speaker 2).\n");
    EXPECT_EQ(testsupport::linesOf(m.journalBytes()).size(), 1u);

    const ToolRun unknown = m.speakers("assign", {"T2", "--to", "unknown"});
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_EQ(unknown.out, "Assigned T2 to Unknown speaker.\n");
}

TEST(SpeakersAssign, NewMakesAnotherSpeakerEachTimeUnlessASpeakerHasTheName) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    const ToolRun first = m.speakers("assign", {"T1", "--to", "new"});
    // The keyword is matched without regard to case, and nothing after the colon means no name,
    // the same as plain "new".
    const ToolRun second = m.speakers("assign", {"T3", "--to", "NEW:"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    const std::string firstID = newSpeakerID(first.out);
    const std::string secondID = newSpeakerID(second.out);
    // S1 and S2 are there already, so the unnamed newcomer is numbered 3.
    EXPECT_EQ(first.out, "Assigned T1 to a new speaker, " + firstID + " (Speaker 3).\n");
    EXPECT_FALSE(secondID.empty()) << second.out;
    EXPECT_NE(firstID, secondID);

    m.meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S2", "Ann"}}});
    // Trimmed and compared without regard to case, " ann " is the name S2 already has, so no
    // speaker is made.
    const ToolRun named = m.speakers("assign", {"T1", "--to", "new: ann "});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "Assigned T1 to S2 (Ann).\n");
    // No speaker has this name, so one is made; the double space is reduced to one in the name it
    // gets.
    const ToolRun fresh = m.speakers("assign", {"T3", "--to", "new:Cy  Doe"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "Assigned T3 to a new speaker, " + newSpeakerID(fresh.out) + " (Cy Doe).\n");
}

TEST(SpeakersAssign, ATimeOnBothTracksNeedsItsTrackAndATrackMustBeMicOrSystem) {
    Transcript transcript = testsupport::threeSegmentTranscript(labelledSessionMade);
    transcript.segments[1] =
        testsupport::spokenSegment("seg-2", "system", {{"e", 1}, {"f", 1.5}, {"g", 2}, {"h", 2.5}});
    SpeakerToolSession m(transcript);
    DiarizationRun run = testsupport::threeTurnRun(m.meeting.id(), labelledSessionMade, {"S1", "S2", "S1"});
    // Moved to 1–2.8 seconds on the system track, so that second 2 lies within both this turn and
    // T1 on the microphone.
    run.turns[1].start = 1;
    run.turns[1].end = 2.8;
    m.meeting.label(run);

    const ToolRun both = m.speakers("assign", {"2", "--to", "S2"});
    EXPECT_EQ(both.status, 1);
    // Only the start of the message is compared; the bare "2" is read as seconds and printed back
    // as 00:00:02.
    EXPECT_EQ(both.err.rfind("Error: Both tracks have a turn at 00:00:02: ", 0), 0u) << both.err;
    const ToolRun mic = m.speakers("assign", {"2", "--to", "S2", "--track", "mic"});
    EXPECT_EQ(mic.status, 0) << mic.err;
    EXPECT_EQ(mic.out, "Assigned T1 to S2 (Speaker 2).\n");

    // A turn given by its ID needs no track, yet the option's value is still checked.
    const ToolRun track = m.speakers("assign", {"T3", "--to", "S2", "--track", "speaker"});
    EXPECT_EQ(track.status, 1);
    EXPECT_EQ(track.err, "Error: Unknown track \u201Cspeaker\u201D: use mic or system.\n");
}

TEST(SpeakersAssign, ABadTurnStopsItBeforeTheTargetAndSavesNothing) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    // Puts an edit in the journal first, so the comparisons below would notice a lost line as well
    // as an added one.
    ASSERT_EQ(m.speakers("rename", {"S1", "Ann"}).status, 0);
    const std::string journal = m.journalBytes();

    // Both T9 and the target are wrong, and the message names T9, so turns are resolved before the
    // target. T1 is valid but is not assigned on its own.
    const ToolRun bad = m.speakers("assign", {"T1", "T9", "--to", "nobody"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "Error: There is no turn T9 in the current speaker labels. List them with murmel speakers list "
              "--turns.\n");
    EXPECT_EQ(m.journalBytes(), journal);

    // With good turns the same target is refused for itself, which shows that it was wrong in the
    // call above too.
    const ToolRun target = m.speakers("assign", {"T1", "--to", "nobody"});
    EXPECT_EQ(target.status, 1);
    EXPECT_EQ(target.err.rfind("Error: No speaker matches \u201Cnobody\u201D.", 0), 0u) << target.err;
    EXPECT_EQ(m.journalBytes(), journal);
}

TEST(SpeakersAssign, TurnsAndATargetAreRequired) {
    SpeakerToolSession m;
    m.meeting.label({"S1", "S2", "S1"});
    // The first call has no turns and the second no target. Both are usage errors with status 64,
    // unlike the status 1 of a request that was understood but refused.
    for (const auto& arguments : {std::vector<std::string>{"--to", "S2"}, std::vector<std::string>{"T1"}}) {
        const ToolRun run = m.speakers("assign", arguments);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_NE(run.err.find("Usage: murmel speakers assign"), std::string::npos) << run.err;
    }
    EXPECT_EQ(m.journalBytes(), "");
}

}  // namespace SpeakersAssignTests
}  // namespace auren
