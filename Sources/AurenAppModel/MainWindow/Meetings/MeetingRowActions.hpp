#pragma once

#include <optional>
#include <set>

#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"

namespace auren {

// Which actions the Meetings list enables for a meeting and which buttons
// its row offers, from the app's work the list knows of: a meeting an
// operation of the app runs on is held. What the disk says of the meeting's
// files is read by the caller and passed in. Pure.
class MeetingRowActions {
public:
    // A row's actions: its Open button and the ellipsis menu's items.
    enum class Button { open, view, copyPath, deleteAudio, deleteMeeting };

    // The meeting's files as the caller found them.
    struct Files {
        // Its exports/transcript.md is a regular file.
        bool hasExport = false;
        // Its transcript files exist.
        bool transcriptFiles = false;
    };

    explicit MeetingRowActions(const MeetingWorkState& work) noexcept : work_(work) {}

    // The actions the list's policy allows for the meeting; none without one.
    std::set<MeetingActionPolicy::Action> enabled(const std::optional<SessionSummary>& meeting, Files files) const;

    // Open and Copy Path always, View Transcript with a transcript, and each
    // deletion the policy allows; the meeting's files change none of them.
    std::set<Button> buttons(const SessionSummary& meeting) const;

private:
    bool inUse(const SessionSummary& meeting) const;

    const MeetingWorkState& work_;
};

}  // namespace auren
