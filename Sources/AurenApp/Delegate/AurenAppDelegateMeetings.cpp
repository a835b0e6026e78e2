/*
 * Keeps the status menu and the status item in step with the meeting recording. State changes
 * arrive at `meetingStateChanged`, which compares the shape of the items on show with the shape
 * needed now. A different shape means a rebuilt menu, put off while the menu is open; the same
 * shape only gets new titles. The menu's stop, pause and resume steps go to the recording and then
 * report a state change themselves, so the menu follows at once.
 */
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/MeetingMenuItems.hpp"
#include "AurenApp/StatusItem/MeetingStopAlert.hpp"
#include "AurenApp/StatusItem/StatusItem.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommands.hpp"

namespace auren {

// Takes effect once: with a recording already in place, or no maker, nothing happens. A change
// reported while the maker is still running is ignored, because `meetingStateChanged` returns
// until the recording is set.
void AurenAppDelegate::setUpMeetings() {
    if (meetings_.recording || !parts_.makeMeetings) return;
    MeetingAppState made = parts_.makeMeetings([weak = weak()] {
        if (const auto self = weak.lock()) self->meetingStateChanged();
    });
    // A maker that gives only a controller has it serve as the recording too. With neither, the
    // method returns and `meetings_` is left as it was.
    if (!made.recording) made.recording = made.controller;
    if (!made.recording) return;
    meetings_.controller = std::move(made.controller);
    meetings_.recording = std::move(made.recording);
    // An empty shape differs from any real one, so until the items are built again a state change
    // leads to a rebuild and not to new titles in an old menu.
    shownMeetingItems_.reset();
    rebuildMenu();
}

// The controller's answer is final when there is one, even if it has no name. The active state's
// name is used only for a recording without a controller.
std::optional<std::string> AurenAppDelegate::meetingName() const {
    if (meetings_.controller) return meetings_.controller->reducer().meetingName();
    if (!meetings_.recording) return std::nullopt;
    if (const auto* active = meetings_.recording->state().as<MeetingState::Active>()) return active->status.name;
    return std::nullopt;
}

// Holds just what calls for other items: layout, controls and notice. The meeting's name is not a
// part of its own here, as `refreshMeetingItemsInPlace` can put a new name into the existing
// lines.
AurenAppDelegate::MeetingItemsShape AurenAppDelegate::meetingItemsShape() const {
    if (!meetings_.recording) return MeetingItemsShape{{}, MeetingRecordingControls::none(), meetings_.notice};
    return MeetingItemsShape{MeetingMenuLayout(meetings_.recording->state()),
                             MeetingRecordingControls::of(*meetings_.recording), meetings_.notice};
}

std::vector<StatusMenuItem> AurenAppDelegate::addMeetingItems() {
    if (!meetings_.recording) return {};
    // Noted before the items are made, so later changes are compared with what this menu shows.
    // The controls below come from the same shape.
    shownMeetingItems_ = meetingItemsShape();
    const auto action = [weak = weak()](void (AurenAppDelegate::*step)()) {
        return [weak, step] {
            if (const auto self = weak.lock()) ((*self).*step)();
        };
    };
    return MeetingMenuItems::items(MeetingMenuRequest{
        .state = meetings_.recording->state(),
        .controls = shownMeetingItems_->controls,
        .meetingName = meetingName(),
        .notice = meetings_.notice,
        .stop = action(&AurenAppDelegate::stopMeetingRecording),
        .pause = action(&AurenAppDelegate::pauseMeetingRecording),
        .resume = action(&AurenAppDelegate::resumeMeetingRecording),
    });
}

void AurenAppDelegate::refreshMeetingItemsInPlace() {
    if (!statusItem_ || !meetings_.recording) return;
    const std::vector<std::string> lines = MeetingMenuItems::leadingLines(meetings_.recording->state(), meetingName());
    // Titles are set by position, counted from 0. This relies on the meeting lines standing first
    // in the menu, in the order `leadingLines` gives them.
    for (std::size_t index = 0; index < lines.size(); ++index) statusItem_->retitle(index, lines[index]);
}

std::optional<std::string> AurenAppDelegate::meetingToolTip() const {
    if (!meetings_.recording) return std::nullopt;
    return MeetingMenuItems::toolTip(meetings_.recording->state(), meetingName());
}

void AurenAppDelegate::updateStatusItemAppearance() {
    if (!statusItem_ || !meetings_.recording) return;
    statusItem_->setToolTip(StatusMenu::toolTip(meetingToolTip(), message));
    statusItem_->setRecordingMark(MeetingMenuItems::recording(meetings_.recording->state()));
}

// Titles are brought up to date on opening; from here until the menu closes, a change of shape is
// only noted.
void AurenAppDelegate::menuWillOpen() {
    menuOpen_ = true;
    refreshMeetingItemsInPlace();
}

void AurenAppDelegate::menuDidClose() {
    menuOpen_ = false;
    if (!meetingRebuildPending_) return;
    // Cleared before the rebuild, so one put-off rebuild runs once however many changes came while
    // the menu was open.
    meetingRebuildPending_ = false;
    rebuildMenu();
}

// If a change needs other items while the menu is open, the pending flag is set, the tool tip and
// mark are updated at once, and the rebuild waits for `menuDidClose`. With the menu closed it is
// rebuilt straight away.
void AurenAppDelegate::meetingStateChanged() {
    if (!meetings_.recording) return;
    if (shownMeetingItems_ != meetingItemsShape()) {
        if (menuOpen_) {
            meetingRebuildPending_ = true;
        } else {
            rebuildMenu();
            return;
        }
    } else {
        refreshMeetingItemsInPlace();
    }
    updateStatusItemAppearance();
}

void AurenAppDelegate::stopMeetingRecording() {
    performMeetingRecordingCommand(MeetingRecordingCommand::stop, std::nullopt, nullptr);
}

void AurenAppDelegate::pauseMeetingRecording() {
    if (!meetings_.recording) return;
    // The controls are worked out again because an open menu is not rebuilt and may still offer
    // Pause after the recording has moved on. A choice that no longer fits does nothing.
    const MeetingRecordingControls controls = MeetingRecordingControls::of(*meetings_.recording);
    if (controls.pause == MeetingRecordingControls::Pause::pause && controls.pauseEnabled) {
        meetings_.recording->pause();
    }
    meetingStateChanged();
}

void AurenAppDelegate::resumeMeetingRecording() {
    if (!meetings_.recording) return;
    const MeetingRecordingControls controls = MeetingRecordingControls::of(*meetings_.recording);
    if (controls.pause == MeetingRecordingControls::Pause::resume && controls.pauseEnabled) {
        meetings_.recording->resume();
    }
    // Reported even when nothing was resumed, so a menu that offered an outdated item catches up.
    meetingStateChanged();
}

// Returns what `perform` answered, or false without a recording. A stop may first ask the user;
// the reply then reports a second state change, since the one below may come before the answer.
bool AurenAppDelegate::performMeetingRecordingCommand(MeetingRecordingCommand command,
                                                      const std::optional<std::string>& sessionID, QWidget* window) {
    if (!meetings_.recording) return false;
    const bool accepted = MeetingRecordingCommands::perform(
        command, meetings_.recording, sessionID,
        [weak = weak(), window](const MeetingRecordingCommands::StopQuestion& question,
                                MeetingRecordingCommands::Reply reply) {
            MeetingStopAlert::ask(question.title, question.message, window,
                                  [weak, reply = std::move(reply)](bool confirmed) {
                                      // The reply goes first, so the state read next already
                                      // reflects what it did. It is passed on even when the
                                      // delegate is gone.
                                      reply(confirmed);
                                      if (const auto self = weak.lock()) self->meetingStateChanged();
                                  });
        });
    meetingStateChanged();
    return accepted;
}

}  // namespace auren
