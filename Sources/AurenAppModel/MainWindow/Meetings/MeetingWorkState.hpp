#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListBadge.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"

namespace auren {

// The work the Meetings list knows of, as its owner pushed it in (the
// followed meeting, the operations of the app, final transcripts, the
// summary, echo removal) and as the last catalog read found it (the
// post-processing progress), with the texts and decisions made of it. Pure.
struct MeetingWorkState {
    // The meeting controller's state as last pushed.
    MeetingState meetingState;
    // Session ID -> the text of the operation the app runs on it.
    std::map<std::string, std::string> running;
    // Session ID -> the state text of its final transcript; the one made now.
    std::map<std::string, std::string> deepStates;
    std::optional<std::string> deepRunning;
    // The final transcripts queued by the automatic schedule, not asked for.
    std::set<std::string> deepQueuedAutomatically;
    // The meeting whose title and summary are being written.
    std::optional<std::string> summarizing;
    // Session ID -> the state text of its echo removal; its last failed run.
    std::map<std::string, std::string> echoStates;
    std::map<std::string, EchoCatchUpSchedule::RunEnd> echoProblems;
    // Post-processing progress per session ID from the last read.
    std::map<std::string, PostProcessingProgress> progress;

    // The session of a followed meeting that is starting, active or
    // finishing; nothing when idle or failed.
    std::optional<std::string> liveSessionID() const;

    // The work shown for a meeting, the first that applies: its progress
    // title with an ellipsis, the app's operation, its final transcript's
    // state, "Writing summary…", its echo removal's state; else nothing.
    std::optional<std::string> working(const SessionSummary& session) const;

    // The generated summary's text, when not empty; nothing while the
    // meeting is the followed one or still records.
    std::optional<std::string> summaryText(const SessionSummary& session) const;

    // The row's badges, with the working text and whether the last echo
    // removal failed.
    std::vector<MeetingListBadge> badges(const SessionSummary& session,
                                         std::optional<LiveMeetingPhase> livePhase) const;

    // The meeting counts as live: the followed one, or it records.
    bool isLive(const SessionSummary& session) const;

    // A meeting is starting, active or finishing; else the app runs an
    // operation, a final transcript or a summary.
    bool appIsWorking() const;

    // The app works, or a listed meeting has a job in progress or a
    // recorder that captures, processes or is held for maintenance (one that
    // exited or died does not count): work that may still change the list.
    bool somethingIsWorking(const std::vector<SessionSummary>& sessions) const;
};

}  // namespace auren
