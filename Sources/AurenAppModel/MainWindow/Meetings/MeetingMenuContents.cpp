/*
 * Builds the menus for one meeting and for several as plain values, and takes finished menus apart
 * again. The single-meeting menu is filled top to bottom by appending, with helpers adding the
 * recording, summary and final-transcript items, so the order of the calls is the order on screen.
 * Enabled flags come mostly from the policy's action set, while the summary and final-transcript
 * items work theirs out from the facts. The extracting functions find items by title, so they
 * depend on the wording used by the builders.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingMenuContents.hpp"

#include <algorithm>
#include <utility>

#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

namespace auren::MeetingMenuContents {

namespace {

using Command = MeetingMenuItem::Command;
using Action = MeetingActionPolicy::Action;

MeetingMenuItem menuItem(Command command, std::string title, bool enabled, std::string toolTip = {}) {
    // Positional initialization: the two empty braces are the shortcut and the submenu, so the
    // order of the struct's fields matters here.
    return MeetingMenuItem{command, std::move(title), enabled, std::move(toolTip), {}, {}};
}

// The defaults already describe a separator: that command, no title, disabled.
MeetingMenuItem menuSeparator() { return MeetingMenuItem{}; }

MeetingMenuItem menuAdvanced(std::vector<MeetingMenuItem> items) {
    return MeetingMenuItem{Command::submenu, advancedTitle, true, {}, {}, std::move(items)};
}

// Adds nothing, not even the separator, unless the recorder offers a stop control; a pause control
// alone does not bring the group up.
void addRecordingItems(const MeetingMenuFacts& facts, std::vector<MeetingMenuItem>& items) {
    if (!facts.recording || !facts.recording->stop) return;
    const MeetingRecordingControls& controls = *facts.recording;
    items.push_back(menuSeparator());
    if (controls.pause) {
        const bool resumes = *controls.pause == MeetingRecordingControls::Pause::resume;
        items.push_back(menuItem(resumes ? Command::resumeRecording : Command::pauseRecording,
                                 resumes ? "Resume Recording" : "Pause Recording", controls.pauseEnabled));
    }
    const bool saves = *controls.stop == MeetingRecordingControls::Stop::stopAndSave;
    items.push_back(
        menuItem(Command::stopRecording, saves ? "Stop and Save\u2026" : "Stop Recording", controls.stopEnabled));
}

void addSummaryItems(const MeetingMenuFacts& facts, std::vector<MeetingMenuItem>& items) {
    const SessionSummary& meeting = facts.meeting;
    // Summarize stays in the menu when it cannot run and is only disabled. It needs a transcript
    // and a finished meeting that is not live, and no summary running or already asked for.
    const bool enabled = facts.canSummarize && !facts.summaryUnavailable && meeting.transcriptID && !facts.isLive &&
                         !facts.summarizing && !facts.summaryRequested &&
                         MeetingSummarySchedule::isFinished(meeting.state);
    // The reason why no summary can run takes the place of the usual tip, so the disabled item
    // explains itself. Other causes of disabling keep the usual tip.
    const std::string tip =
        facts.summaryUnavailable
            ? "The local model cannot summarize meetings on this computer: " + *facts.summaryUnavailable + "."
            : std::string(summarizeTip);
    items.push_back(menuItem(Command::summarize, meeting.generatedSummary ? "Summarize Again" : "Summarize",
                             enabled, tip));
    // Joins the disabled Summarize item rather than replacing it.
    if (facts.summaryRequested) items.push_back(menuItem(Command::cancelSummary, "Cancel Summarize", true));
}

void addFinalTranscriptItems(const MeetingMenuFacts& facts, std::vector<MeetingMenuItem>& items) {
    // Not queued gives the run item alone; queued by the schedule gives both run and cancel, so
    // the user can still ask for it now; queued by the user gives cancel alone.
    const bool runs = !facts.finalQueued || facts.finalQueuedAutomatically;
    if (runs) {
        const bool enabled =
            DeepTranscriptionSchedule::isFinished(facts.meeting.state, facts.meeting.audioDeleted) && !facts.inUse;
        items.push_back(menuItem(Command::runFinalTranscript, finalTranscriptTitle, enabled, finalTranscriptTip));
    }
    if (facts.finalQueued) items.push_back(menuItem(Command::cancelFinalTranscript, cancelFinalTitle, true));
}

}  // namespace

std::vector<MeetingMenuItem> meeting(const MeetingMenuFacts& facts) {
    const SessionSummary& meeting = facts.meeting;
    const auto allows = [&facts](Action action) { return facts.actions.contains(action); };
    // Serves as the tool tip of both Rename and Update Transcript Files, in place of their normal
    // tips. Whether they are enabled is decided separately, by the rename action in the set.
    const std::optional<std::string> refusal = MeetingActionPolicy::renameRefusal(meeting, facts.hasExport);

    std::vector<MeetingMenuItem> advanced{
        menuItem(Command::viewTranscript, "View Transcript", facts.hasExport),
        menuItem(Command::showTranscriptFile, "Show Transcript File", facts.hasExport),
        menuItem(Command::showInFileManager, "Show in File Manager", allows(Action::showInFinder)),
        menuItem(Command::copyPath, "Copy Path", true),
        menuItem(Command::saveTranscript, "Save Transcript As\u2026", allows(Action::saveTranscript)),
        menuItem(Command::cleanUp, "Clean Up", allows(Action::cleanUp)),
    };
    addRecordingItems(facts, advanced);
    advanced.push_back(menuSeparator());
    MeetingMenuItem rename = menuItem(Command::rename, "Rename\u2026", allows(Action::rename), refusal.value_or(renameTip));
    rename.shortcut = "Ctrl+R";
    advanced.push_back(std::move(rename));
    const std::optional<std::string> generated = meeting.currentGeneratedTitle();
    // Offered only while a name from the user hides a generated title; without both there is
    // nothing to switch back to.
    if (meeting.nameSource == MeetingNameSource::user && generated) {
        advanced.push_back(menuItem(Command::useGeneratedTitle, "Use Generated Title", allows(Action::rename),
                                    "Shows \u201C" + *generated + "\u201D, the title the local model wrote, instead of \u201C" +
                                        meeting.name + "\u201D."));
    }
    // Left out altogether, not disabled, while an operation holds the meeting, even when its files
    // are stale.
    if (facts.staleFiles && !facts.inUse) {
        advanced.push_back(menuItem(Command::updateTranscriptFiles, "Update Transcript Files", allows(Action::rename),
                                    refusal.value_or(updateFilesTip)));
    }
    advanced.push_back(menuSeparator());
    addSummaryItems(facts, advanced);
    addFinalTranscriptItems(facts, advanced);
    advanced.push_back(menuSeparator());
    advanced.push_back(menuItem(Command::recover, "Recover\u2026", allows(Action::recover)));
    advanced.push_back(menuItem(Command::labelSpeakers, "Label Speakers", allows(Action::labelSpeakers)));
    advanced.push_back(menuItem(Command::deleteAudio, "Delete Audio\u2026", allows(Action::deleteAudio)));

    return {
        menuItem(Command::open, "Open", true),
        menuItem(Command::deleteMeeting, "Delete Meeting\u2026", allows(Action::deleteMeeting)),
        menuSeparator(),
        menuAdvanced(std::move(advanced)),
    };
}

// The count only fills the titles; the action set alone decides what is enabled. With 3 the first
// item reads "Delete 3 Meetings…".
std::vector<MeetingMenuItem> bulk(std::size_t count, const std::set<Action>& actions) {
    const std::string n = std::to_string(count);
    return {
        menuItem(Command::deleteMeeting, "Delete " + n + " Meetings\u2026", actions.contains(Action::deleteMeeting)),
        menuSeparator(),
        menuAdvanced({
            menuItem(Command::showInFileManager, "Show " + n + " in File Manager", actions.contains(Action::showInFinder)),
            menuItem(Command::deleteAudio, "Delete Audio of " + n + " Meetings\u2026",
                     actions.contains(Action::deleteAudio)),
        }),
    };
}

// Forms a union, not an intersection: if one meeting allows only deleting its audio and another
// only deleting the meeting, both deletions are enabled. An empty list leaves just the file
// manager action.
std::set<Action> bulkActions(const std::vector<std::set<Action>>& each) {
    std::set<Action> actions{Action::showInFinder};
    for (const Action action : {Action::deleteAudio, Action::deleteMeeting}) {
        if (std::any_of(each.begin(), each.end(), [action](const auto& allowed) { return allowed.contains(action); })) {
            actions.insert(action);
        }
    }
    return actions;
}

// Returns a copy of the items, so callers may change it without touching the menu. An "Advanced"
// item with no entries gives an empty list, which differs from nothing.
std::optional<std::vector<MeetingMenuItem>> advanced(const std::vector<MeetingMenuItem>& top) {
    const auto found = std::find_if(top.begin(), top.end(), [](const MeetingMenuItem& item) {
        return item.command == Command::submenu && item.title == advancedTitle;
    });
    if (found == top.end()) return std::nullopt;
    return found->submenu;
}

std::optional<std::vector<MeetingMenuItem>> selection(const std::vector<MeetingMenuItem>& top) {
    std::optional<std::vector<MeetingMenuItem>> items = advanced(top);
    if (!items) return std::nullopt;
    const auto deletion = std::find_if(top.begin(), top.end(), [](const MeetingMenuItem& item) {
        // Searching backwards from position 0 makes this a test for the prefix. Only the top level
        // is searched, so "Delete Audio…" inside "Advanced" is not taken for the meeting's
        // deletion.
        return item.command != Command::separator && item.title.rfind("Delete", 0) == 0;
    });
    // Without a deletion item the separator is left out too, so the list does not end in one.
    if (deletion != top.end()) {
        items->push_back(menuSeparator());
        items->push_back(*deletion);
    }
    return items;
}

}  // namespace auren::MeetingMenuContents
