/*
 * Checks which buttons a meeting's row shows and which actions are enabled for it. Both answers
 * come from a MeetingRowActions built on the app's running operations, combined with the state of
 * the one meeting asked about. The tables change a finished meeting one condition at a time and
 * compare whole sets, so an extra button or action fails just as a missing one does.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingRowActions.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace MeetingRowActionsTests {

using Action = MeetingActionPolicy::Action;
using Button = MeetingRowActions::Button;

// Shared by the meeting and by the running operations in the tables, since an operation holds a
// meeting by matching its id.
const std::string meetingID = "A1B2C3D4-0000-4000-8000-000000000001";

// A finished, labelled meeting with a transcript and audio; its recorder
// exited.
SessionSummary finished() {
    SessionSummary row;
    row.id = meetingID;
    row.state = SessionState::complete;
    row.chunkCount = 4;
    row.transcriptID = "T1";
    row.speakerState = SpeakerLabelState::labelled;
    row.liveness = RecorderLiveness::exited;
    return row;
}

// One operation of the app on the given meeting. The tables use it with the meeting's own id,
// which holds it, and with "OTHER", which must leave it free.
MeetingWorkState running(const std::string& sessionID) {
    MeetingWorkState work;
    work.running = {{sessionID, "Deleting audio\u2026"}};
    return work;
}

// Open and Copy Path on every row; View Transcript with a transcript; the
// deletions only where the meeting is neither live, held by a process, nor
// held by an operation of the app, and Delete Audio only with audio left in
// a readable meeting.
TEST(MeetingRowActions, ARowOffersTheButtonsOfItsMeetingsState) {
    struct Case {
        const char* name;
        std::function<void(SessionSummary&)> change;
        MeetingWorkState work;
        std::set<Button> shown;
    };
    // What a finished meeting offers; the cases below take buttons away from it.
    const std::set<Button> all{Button::open, Button::view, Button::copyPath, Button::deleteAudio,
                               Button::deleteMeeting};
    // A held meeting loses both deletions and keeps the buttons that only read.
    const std::set<Button> held{Button::open, Button::view, Button::copyPath};
    // Several independent signs hold a meeting: its state with a live recorder, running speaker
    // labelling, another process's maintenance and an operation of the app. A single one is
    // enough, as in the maintenance case, where the state is still complete.
    const std::vector<Case> cases{
        {"finished", [](SessionSummary&) {}, {}, all},
        {"no transcript", [](SessionSummary& row) { row.transcriptID.reset(); }, {},
         {Button::open, Button::copyPath, Button::deleteAudio, Button::deleteMeeting}},
        {"recording", [](SessionSummary& row) {
             row.state = SessionState::recording;
             row.liveness = RecorderLiveness::capturing;
         },
         {}, held},
        {"being saved", [](SessionSummary& row) {
             row.state = SessionState::processing;
             row.liveness = RecorderLiveness::processing;
         },
         {}, held},
        {"speakers being labelled", [](SessionSummary& row) { row.speakerState = SpeakerLabelState::running; }, {},
         held},
        {"held by another process's maintenance",
         [](SessionSummary& row) { row.liveness = RecorderLiveness::maintenance; }, {}, held},
        {"interrupted, its recorder dead", [](SessionSummary& row) {
             // An interrupted meeting is not held once its recorder is dead, so both deletions
             // come back; only View Transcript is missing, because the transcript id is cleared.
             row.state = SessionState::interrupted;
             row.liveness = RecorderLiveness::dead;
             row.transcriptID.reset();
         },
         {}, {Button::open, Button::copyPath, Button::deleteAudio, Button::deleteMeeting}},
        {"damaged", [](SessionSummary& row) {
             // The meeting still counts four chunks of audio, but Delete Audio is withheld because
             // a damaged meeting cannot be read; deleting the whole meeting stays possible.
             row.state = SessionState::damaged;
             row.transcriptID.reset();
         },
         {}, {Button::open, Button::copyPath, Button::deleteMeeting}},
        {"audio deleted", [](SessionSummary& row) { row.audioDeleted = true; }, {},
         {Button::open, Button::view, Button::copyPath, Button::deleteMeeting}},
        {"no audio recorded", [](SessionSummary& row) { row.chunkCount = 0; }, {},
         {Button::open, Button::view, Button::copyPath, Button::deleteMeeting}},
        {"an operation of the app runs on it", [](SessionSummary&) {}, running(meetingID), held},
        {"an operation of the app runs on another", [](SessionSummary&) {}, running("OTHER"), all},
    };
    for (const auto& test : cases) {
        // A new row for each case, so that no change carries over into the next one.
        SessionSummary row = finished();
        test.change(row);
        EXPECT_EQ(MeetingRowActions(test.work).buttons(row), test.shown) << test.name;
    }
}

// The app's operation on a meeting leaves only showing, opening the export
// and renaming; the export's file enables opening it, on a held meeting too;
// no meeting enables nothing.
TEST(MeetingRowActions, TheAppsOperationHoldsTheMeetingAndTheExportOpens) {
    struct Case {
        const char* name;
        MeetingWorkState work;
        MeetingRowActions::Files files;
        std::set<Action> enabled;
    };
    // Opening the transcript is missing although the meeting has one: that action depends on the
    // exported file and not on the transcript id.
    const std::set<Action> free{Action::showInFinder, Action::saveTranscript, Action::deleteAudio,
                                Action::deleteMeeting, Action::rename};
    std::set<Action> freeWithExport = free;
    freeWithExport.insert(Action::openTranscript);
    // Only hasExport adds openTranscript; transcriptFiles alone changes nothing, as the second
    // case shows. A held meeting goes from five actions to showing and renaming, and an export
    // adds opening to those two as well.
    const std::vector<Case> cases{
        {"free", {}, {}, free},
        {"free, files written", {}, {.hasExport = false, .transcriptFiles = true}, free},
        {"free, exported", {}, {.hasExport = true, .transcriptFiles = true}, freeWithExport},
        {"held", running(meetingID), {}, {Action::showInFinder, Action::rename}},
        {"held, exported", running(meetingID), {.hasExport = true, .transcriptFiles = true},
         {Action::showInFinder, Action::openTranscript, Action::rename}},
        {"another held", running("OTHER"), {}, free},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(MeetingRowActions(test.work).enabled(finished(), test.files), test.enabled) << test.name;
    }
    const MeetingWorkState idle;
    // The export is given on purpose: without a meeting, even a file that exists must not enable
    // opening.
    EXPECT_TRUE(MeetingRowActions(idle).enabled(std::nullopt, {.hasExport = true, .transcriptFiles = true}).empty());
}

}  // namespace MeetingRowActionsTests
}  // namespace auren
