#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"

namespace auren {

// One item of a Meetings list menu as data: what it runs, its title, whether
// it is enabled, its tool tip and shortcut; a separator; or a submenu with
// its items. The list turns these into QMenus, and tests read them as they
// are.
struct MeetingMenuItem {
    enum class Command {
        separator,
        submenu,
        open,
        deleteMeeting,
        viewTranscript,
        showTranscriptFile,
        showInFileManager,
        copyPath,
        saveTranscript,
        cleanUp,
        pauseRecording,
        resumeRecording,
        stopRecording,
        rename,
        useGeneratedTitle,
        updateTranscriptFiles,
        summarize,
        cancelSummary,
        runFinalTranscript,
        cancelFinalTranscript,
        recover,
        labelSpeakers,
        deleteAudio,
    };

    Command command = Command::separator;
    std::string title;
    bool enabled = false;
    std::string toolTip;
    // A key sequence in the portable text form ("Ctrl+R"); empty: none.
    std::string shortcut;
    std::vector<MeetingMenuItem> submenu;

    bool operator==(const MeetingMenuItem&) const = default;
};

// What the per-meeting menu is built from: the meeting, what the list's
// policy enables for it, and the app's work on it.
struct MeetingMenuFacts {
    SessionSummary meeting;
    std::set<MeetingActionPolicy::Action> actions;
    // Its exports/transcript.md is a regular file.
    bool hasExport = false;
    // The followed recording, or a meeting that records.
    bool isLive = false;
    // An operation of the app holds it.
    bool inUse = false;
    // Its transcript files are out of date.
    bool staleFiles = false;
    // Summaries: whether the list can ask for one, why none can run on this
    // computer, whether this meeting is being summarized or one was asked for.
    bool canSummarize = false;
    std::optional<std::string> summaryUnavailable;
    bool summarizing = false;
    bool summaryRequested = false;
    // Final transcript: queued or running, and queued by the automatic
    // schedule rather than by the user.
    bool finalQueued = false;
    bool finalQueuedAutomatically = false;
    // The recorder's controls when they are for this live meeting and the
    // list can send their commands; nothing otherwise.
    std::optional<MeetingRecordingControls> recording;
};

// The Meetings list's menus, built as data from the same rules each time
// they open. Pure.
namespace MeetingMenuContents {

inline constexpr const char* advancedTitle = "Advanced";
inline constexpr const char* renameTip =
    "Gives the meeting a name of your own, which no title the local model writes replaces. Keyboard shortcut: Ctrl+R.";
inline constexpr const char* updateFilesTip =
    "Writes the meeting's transcript files again with its title and speakers; nothing is summarized again.";
inline constexpr const char* summarizeTip =
    "Writes the title and summary again from the transcript with the local model, on this computer. A name you gave "
    "the meeting is kept.";
inline constexpr const char* finalTranscriptTip =
    "Transcribes the saved audio again with the local Whisper model now, also on battery, and labels speakers again: "
    "names carry over, edits of single turns do not.";
inline constexpr const char* finalTranscriptTitle = "Make Final Transcript Now (relabels speakers)";
inline constexpr const char* cancelFinalTitle = "Cancel Final Transcript";

// "Open", "Delete Meeting…", a separator and "Advanced" with its items:
// the transcript, file manager, path, save and clean-up items, the
// recording controls, renaming, the summary and final-transcript items and
// the recovery, labelling and audio deletion.
std::vector<MeetingMenuItem> meeting(const MeetingMenuFacts& facts);

// "Delete <n> Meetings…", a separator and "Advanced" with "Show <n> in File
// Manager" and "Delete Audio of <n> Meetings…".
std::vector<MeetingMenuItem> bulk(std::size_t count, const std::set<MeetingActionPolicy::Action>& actions);

// Show in the file manager always, and each deletion that at least one of
// the meetings allows (given by what the policy enables for each).
std::set<MeetingActionPolicy::Action> bulkActions(const std::vector<std::set<MeetingActionPolicy::Action>>& each);

// The items of the first top "Advanced" submenu with the first top item whose
// title starts with "Delete" moved to its end after a separator; nothing
// without an "Advanced" item.
std::optional<std::vector<MeetingMenuItem>> selection(const std::vector<MeetingMenuItem>& top);

// The items of the first top "Advanced" submenu; nothing without one.
std::optional<std::vector<MeetingMenuItem>> advanced(const std::vector<MeetingMenuItem>& top);

}  // namespace MeetingMenuContents

}  // namespace auren
