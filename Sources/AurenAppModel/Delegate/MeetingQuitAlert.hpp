#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/MeetingBulkReportHold.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"

namespace auren {

// One question or notice of the meeting side's quit: the box's name (for
// tests to find it), its message, its informative text, its buttons in order
// and which of them Return and Escape choose.
struct MeetingQuitAlert {
    static constexpr const char* stopAndSaveButton = "Stop and Save";
    static constexpr const char* keepRecordingButton = "Keep Recording";
    static constexpr const char* cancelButton = "Cancel";
    static constexpr const char* okButton = "OK";

    std::string name;
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    std::size_t defaultButton = 0;
    std::size_t escapeButton = 0;

    bool operator==(const MeetingQuitAlert&) const = default;

    // What the user answered the recording question.
    enum class RecordingAnswer { stopAndSave, keepRecording, cancel };

    // A meeting records, in a recorder child (Stop and Save, Keep Recording,
    // Cancel) or inside the app (`inProcess`: Stop and Save, Cancel).
    static MeetingQuitAlert recording(bool inProcess);
    // The answer behind the button at `index` of `recording(inProcess)`;
    // any other index cancels.
    static RecordingAnswer recordingAnswer(std::size_t index, bool inProcess);

    // What the user answered the bulk question.
    enum class BulkAnswer { finishDeleting, quitNow, cancel };

    // A deletion of several meetings runs: its wait and quit buttons, then
    // Cancel.
    static MeetingQuitAlert bulk(const MeetingBulkRun::QuitQuestion& question);
    static BulkAnswer bulkAnswer(std::size_t index);

    // The stop did not take and the app stays; the meeting notice, when
    // there is one, ends the text.
    static MeetingQuitAlert notStopped(const std::string* notice);
    // The report of a bulk run held while the quit was decided.
    static MeetingQuitAlert report(const MeetingBulkReportHold::Report& report);
};

}  // namespace auren
