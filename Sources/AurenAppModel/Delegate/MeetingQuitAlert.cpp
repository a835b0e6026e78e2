/*
 * Builds the boxes shown when a quit meets a recording meeting or a bulk deletion, and turns the
 * index of the pressed button back into an answer. The order of a box's buttons and the index
 * tests of its answer function belong together: changing one alone gives a click the wrong
 * meaning. For the same reason recordingAnswer needs the inProcess value its box was built with.
 */
#include "AurenAppModel/Delegate/MeetingQuitAlert.hpp"

namespace auren {

MeetingQuitAlert MeetingQuitAlert::recording(bool inProcess) {
    MeetingQuitAlert alert{.name = "meetingRecordingQuitAlert", .message = "A meeting is recording."};
    if (inProcess) {
        alert.informative =
            "Murmel records this meeting itself, so quitting ends it. Stop and Save saves the audio and the "
            "transcript before Murmel quits; speaker labelling then continues on its own.";
        alert.buttons = {stopAndSaveButton, cancelButton};
    } else {
        alert.informative =
            "Stop and Save ends and saves the recording; speaker labelling continues after Murmel quits. Keep "
            "Recording quits only the app: the recording goes on, and Murmel shows it again when you open it.";
        alert.buttons = {stopAndSaveButton, keepRecordingButton, cancelButton};
    }
    alert.defaultButton = 0;
    // Cancel is last in both lists, so this gives 1 for two buttons and 2 for three. It has to
    // follow the assignment of the buttons, since the unsigned subtraction would wrap on an empty
    // list.
    alert.escapeButton = alert.buttons.size() - 1;
    return alert;
}

MeetingQuitAlert::RecordingAnswer MeetingQuitAlert::recordingAnswer(std::size_t index, bool inProcess) {
    if (index == 0) return RecordingAnswer::stopAndSave;
    // Index 1 is Keep Recording only in the box with three buttons; in process it is Cancel and
    // falls through.
    if (index == 1 && !inProcess) return RecordingAnswer::keepRecording;
    return RecordingAnswer::cancel;
}

MeetingQuitAlert MeetingQuitAlert::bulk(const MeetingBulkRun::QuitQuestion& question) {
    return MeetingQuitAlert{
        .name = "meetingBulkQuitAlert",
        .message = question.title,
        .informative = question.text,
        .buttons = {question.wait, question.quit, cancelButton},
        .defaultButton = 0,
        .escapeButton = 2,
    };
}

MeetingQuitAlert::BulkAnswer MeetingQuitAlert::bulkAnswer(std::size_t index) {
    if (index == 0) return BulkAnswer::finishDeleting;
    if (index == 1) return BulkAnswer::quitNow;
    // Index 2 and any index out of range both arrive here.
    return BulkAnswer::cancel;
}

MeetingQuitAlert MeetingQuitAlert::notStopped(const std::string* notice) {
    MeetingQuitAlert alert{
        .name = "meetingNotStoppedAlert",
        .message = "Murmel could not stop the recording.",
        .informative = "The meeting is still recording, so Murmel did not quit. Try Stop and Save from the menu "
                       "again, or stop it where it was started.",
        .buttons = {okButton},
    };
    if (notice != nullptr) alert.informative += "\n\n" + *notice;
    return alert;
}

MeetingQuitAlert MeetingQuitAlert::report(const MeetingBulkReportHold::Report& report) {
    return MeetingQuitAlert{
        .name = "meetingBulkReportAlert",
        .message = report.title,
        .informative = report.text,
        .buttons = {okButton},
    };
}

}  // namespace auren
