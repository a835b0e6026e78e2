/*
 * Checks the one line of text that sums up the selected meetings and the work on them. The table
 * gives MeetingStatusLine::of a bulk status, a selection, the work state, a flag for pending
 * exports and the IDs with stale files, and compares the joined text. Bulk work comes first, then
 * what the selection calls for: a summary for several meetings, or the texts of its own work for a
 * single one.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingStatusLine.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren {
namespace MeetingStatusLineTests {

SessionSummary meeting(const std::string& id) {
    SessionSummary made;
    made.id = id;
    made.name = "Meeting " + id;
    made.state = SessionState::complete;
    return made;
}

TEST(MeetingStatusLine, SaysWhatTheSelectionAndTheBulkWorkCallFor) {
    const SessionSummary one = meeting("S1");
    // All three summaries share the ID S1, so the work entries and the stale set below apply to
    // whichever of them is selected.
    SessionSummary labelled = meeting("S1");
    labelled.speakerState = SpeakerLabelState::labelled;
    labelled.labelMessage = "Speakers labelled";
    SessionSummary labelling = meeting("S1");
    labelling.speakerState = SpeakerLabelState::none;
    labelling.labelMessage = "Speakers not labelled yet";
    MeetingWorkState idle;
    MeetingWorkState running;
    running.running = {{"S1", "Deleting audio\u2026"}};
    MeetingWorkState echoFailed;
    echoFailed.echoProblems = {{"S1", EchoCatchUpSchedule::RunEnd::failed("The audio is unreadable.")}};
    MeetingWorkState echoFailedWhileRunning = echoFailed;
    echoFailedWhileRunning.running = running.running;
    // The expected text comes from the schedule itself, so a change of its wording does not break
    // the table. The dereference relies on a failed end having a text.
    const std::string echoText = *EchoCatchUpSchedule::problemText(echoFailed.echoProblems.at("S1"));
    const std::set<std::string> none;
    const std::set<std::string> stale{"S1"};
    const std::string stale1 = MeetingStatusLine::staleFilesText;
    const std::string pending = MeetingStatusLine::pendingExportsText;
    struct Case {
        std::string name;
        std::optional<std::string> bulk;
        std::vector<SessionSummary> selected;
        // A reference, like staleFiles below: the work states and sets are locals of the test that
        // outlive the table, and a temporary put here could dangle.
        const MeetingWorkState& work;
        bool exportsPending;
        const std::set<std::string>& staleFiles;
        std::string line;
    };
    // For one meeting the parts are joined by single spaces, in the order running work, pending
    // exports, stale files. Running work hides the stale files and the echo problem but not the
    // pending exports, as the last row shows. With several meetings selected, the stale S1 is not
    // mentioned at all. The summary appears when there is nothing else to say about the one
    // meeting.
    const std::vector<Case> cases{
        {"nothing selected", std::nullopt, {}, idle, false, none, ""},
        {"bulk work alone", "Deleting 3 meetings\u2026", {}, idle, false, none, "Deleting 3 meetings\u2026"},
        {"several meetings", std::nullopt, {one, meeting("S2")}, idle, false, none,
         MeetingSelection::summary(std::vector<SessionSummary>{one, meeting("S2")})},
        {"bulk work before several", "Deleting\u2026", {one, meeting("S2")}, idle, false, stale,
         "Deleting\u2026 " + MeetingSelection::summary(std::vector<SessionSummary>{one, meeting("S2")})},
        {"one quiet meeting: its summary", std::nullopt, {one}, idle, false, none, MeetingSelection::summary(one)},
        {"a running operation", std::nullopt, {one}, running, false, none, "Deleting audio\u2026"},
        {"stale files", std::nullopt, {one}, idle, false, stale, stale1},
        {"stale files said only when nothing runs", std::nullopt, {one}, running, false, stale, "Deleting audio\u2026"},
        {"a labelled meeting's message is not repeated", std::nullopt, {labelled}, idle, false, none,
         MeetingSelection::summary(labelled)},
        {"a label message", std::nullopt, {labelling}, idle, false, none, "Speakers not labelled yet"},
        {"an echo problem", std::nullopt, {one}, echoFailed, false, none, echoText},
        {"an echo problem said only when nothing runs", std::nullopt, {one}, echoFailedWhileRunning, false, none,
         "Deleting audio\u2026"},
        {"pending exports then stale files", std::nullopt, {one}, idle, true, stale, pending + " " + stale1},
        {"bulk work before one meeting's texts", "Deleting\u2026", {one}, running, true, none,
         "Deleting\u2026 Deleting audio\u2026 " + pending},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(MeetingStatusLine::of({.bulkStatus = test.bulk,
                                         .selected = test.selected,
                                         .work = test.work,
                                         .exportsPending = test.exportsPending,
                                         .staleFiles = test.staleFiles}),
                  test.line)
            << test.name;
    }
}

}  // namespace MeetingStatusLineTests
}  // namespace auren
