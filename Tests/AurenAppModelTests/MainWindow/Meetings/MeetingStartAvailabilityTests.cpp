/*
 * Checks whether a new meeting can be started and, when another one prevents it, the sentence that
 * says which. The answer combines three inputs: whether the app can start at all, the state of the
 * meeting it follows, and the listed meetings with their recorders. The followed meeting can block
 * a start before the list holds it, and a listed one can block it while the app follows nothing.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingStartAvailability.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace MeetingStartAvailabilityTests {

const std::string followed = "11111111-1111-4111-8111-111111111111";
const std::string other = "22222222-2222-4222-8222-222222222222";

// The phase stays empty unless given, as for the meetings below whose recorder has exited or died.
SessionSummary listed(const std::string& id, const std::string& name, SessionState state, RecorderLiveness liveness,
                      std::optional<RecorderPhase> phase = std::nullopt) {
    SessionSummary row;
    row.id = id;
    row.name = name;
    row.state = state;
    row.liveness = liveness;
    row.phase = phase;
    return row;
}

// What the recorder reports for the followed meeting. Its name is the one the refusals must use,
// whatever the list says.
RecorderStatus status(const std::string& name) {
    RecorderStatus made;
    made.sessionID = followed;
    made.name = name;
    made.phase = RecorderPhase::recording;
    return made;
}

// One recording at a time: Start Recording… is refused while the followed
// meeting starts, records or is saved, and while a listed meeting's
// recorder captures or saves without the app following it; each refusal
// names the meeting (by the recorder's name while its folder lists without a
// manifest) and how it ends. A meeting that was recorded, one whose
// recorder died, and a failed start leave it enabled.
TEST(MeetingStartAvailability, OneSentenceSaysWhichMeetingKeepsANewOneFromStarting) {
    const SessionSummary weekly = listed(followed, "Weekly sync", SessionState::recording, RecorderLiveness::capturing);
    // Not the followed id, so this recording can be recognised only through the list.
    const SessionSummary tool = listed(other, "Call with Ana", SessionState::recording, RecorderLiveness::capturing,
                                       RecorderPhase::recording);
    // Differs from the recording above in its phase alone: state and liveness still say recording
    // and capturing. The phase has to decide that it is being saved, or the user would be told to
    // stop a recording that has already stopped.
    const SessionSummary toolSaving = listed(other, "Call with Ana", SessionState::recording,
                                             RecorderLiveness::capturing, RecorderPhase::transcribing);
    const SessionSummary processing = listed(other, "Call with Ana", SessionState::processing,
                                             RecorderLiveness::processing, RecorderPhase::postprocessing);
    const SessionSummary saved = listed(other, "Call with Ana", SessionState::complete, RecorderLiveness::exited);
    const SessionSummary interrupted = listed(other, "Call with Ana", SessionState::interrupted, RecorderLiveness::dead);
    // In the processing state, but held for maintenance and not by a recorder saving it, so it
    // must not block a new meeting.
    const SessionSummary held =
        listed(other, "Call with Ana", SessionState::processing, RecorderLiveness::maintenance);
    // The followed meeting's folder read before its manifest was written.
    const SessionSummary unwritten = listed(followed, followed + ".auren", SessionState::damaged,
                                            RecorderLiveness::capturing);
    struct Case {
        const char* name;
        bool canStart;
        MeetingState state;
        std::vector<SessionSummary> sessions;
        bool enabled;
        std::optional<std::string> reason;
    };
    // The expected name is the recorder's "Weekly sync" in all three cases that use it: with the
    // meeting listed normally, not listed yet, and listed under its folder name.
    const std::string recordingReason =
        "\u201CWeekly sync\u201D is recording: stop it with Stop and Save\u2026 in its view or the tray menu to start "
        "another meeting.";
    // The app cannot stop a recording it does not follow, so this sentence carries the meeting's
    // id for the command that can.
    const std::string toolReason =
        "\u201CCall with Ana\u201D is recording in another process: stop it there, or with murmel record stop " +
        other + ", to start another meeting.";
    // Used both for a recorder in its saving phase and for a meeting in the processing state; the
    // sentence offers no way to stop, since saving ends by itself.
    const std::string savingOther =
        "\u201CCall with Ana\u201D is still being saved; the next meeting can start once it has.";
    // The last case lists the meeting being processed before the one that records and still
    // expects the recording's sentence, so the choice goes by kind and not by list order. A failed
    // start does not block by itself, but a recording found in the list beside it does.
    const std::vector<Case> cases{
        {"idle, nothing listed", true, MeetingState::Idle{}, {}, true, std::nullopt},
        {"no way to start", false, MeetingState::Idle{}, {}, false, std::nullopt},
        {"idle beside finished meetings", true, MeetingState::Idle{}, {saved, interrupted, held}, true, std::nullopt},
        {"a failed start", true, MeetingState::Failed{followed, "No microphone."}, {saved}, true, std::nullopt},
        {"the followed meeting records", true, MeetingState::Active{followed, status("Weekly sync")}, {weekly},
         false, recordingReason},
        {"the followed meeting before the list holds it", true, MeetingState::Active{followed, status("Weekly sync")},
         {}, false, recordingReason},
        {"the followed meeting listed before its manifest was written", true,
         MeetingState::Active{followed, status("Weekly sync")}, {unwritten}, false, recordingReason},
        {"the followed meeting starts", true, MeetingState::Starting{followed, {}, std::nullopt}, {}, false,
         "The new meeting is starting: stop it with Stop Recording in its view or the tray menu to start another "
         "meeting."},
        {"the followed meeting is saved", true, MeetingState::Finishing{followed, status("Weekly sync")}, {}, false,
         "\u201CWeekly sync\u201D is still being saved; the next meeting can start once it has."},
        {"a recording the app does not follow", true, MeetingState::Idle{}, {saved, tool}, false, toolReason},
        {"after a failed start, beside such a recording", true, MeetingState::Failed{std::nullopt, "No microphone."},
         {tool}, false, toolReason},
        {"its recorder saving it", true, MeetingState::Idle{}, {toolSaving}, false, savingOther},
        {"another process processing it", true, MeetingState::Idle{}, {processing}, false, savingOther},
        {"a recording wins over a saving", true, MeetingState::Idle{}, {processing, tool}, false, toolReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found =
            MeetingStartAvailability::of({.canStart = c.canStart, .meetingState = c.state, .sessions = c.sessions});
        EXPECT_EQ(found.enabled, c.enabled);
        // Compared as an optional, because a refusal can come without a sentence: when the app has
        // no way to start, enabled is false and the reason is empty. Code that shows the reason
        // must not expect one whenever starting is disabled.
        EXPECT_EQ(found.reason, c.reason);
    }
}

}  // namespace MeetingStartAvailabilityTests
}  // namespace auren
