/*
 * Keeps the status menu, the tray icon and the Meetings pane in step with the followed meeting's
 * recording, and passes Stop, Pause and Resume on to it. setUpMeetings fills state_; until it has
 * put a recording there, the other methods return early or give empty results. Changes of state
 * arrive at meetingStateChanged, which compares the items' present shape with the one
 * addMeetingItems saved last and then rebuilds the menu or re-titles its lines. The commands end
 * in the same method, so what is shown is brought up to date even when a command had nothing to
 * do.
 */
#include "AurenApp/Delegate/AppMeetingSide.hpp"

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Delegate/MeetingMenuItems.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/StatusItem/MeetingStopAlert.hpp"
#include "AurenApp/StatusItem/StatusItem.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommands.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"
#include "AurenMeeting/Workspace/MeetingList/LiveMeetingPhasePolicy.hpp"

namespace auren {

void AppMeetingSide::setUpMeetings() {
    // A set recording doubles as the mark that setup is done. When the parts give neither a
    // recording nor a controller it stays null, and a later call tries again.
    if (state_.recording || !shared_.parts.makeMeetings) return;
    MeetingAppState made = shared_.parts.makeMeetings([weak = app_.weak_from_this()] {
        // A change reported while makeMeetings still runs has no effect, because
        // meetingStateChanged returns while state_.recording is null.
        if (const auto self = weak.lock()) self->meetingSide().meetingStateChanged();
    });
    // The controller serves as the recording when none is given on its own. The reverse is allowed
    // too: a recording without a controller is kept, so code that needs the controller has to test
    // for it separately.
    if (!made.recording) made.recording = made.controller;
    if (!made.recording) return;
    state_.controller = std::move(made.controller);
    state_.recording = std::move(made.recording);
    state_.maintenance = std::move(made.maintenance);
    state_.commands = std::move(made.commands);
    state_.speakerModelsVerified = std::move(made.speakerModelsVerified);
    state_.reviewLinks = std::move(made.reviewLinks);
    state_.vocabulary = std::move(made.vocabulary);
    state_.sessionsInUseChanged = std::move(made.sessionsInUseChanged);
    // The Meetings section shows which meetings are in use, and what for.
    if (state_.sessionsInUseChanged) {
        *state_.sessionsInUseChanged = [weak = app_.weak_from_this()] {
            if (const auto self = weak.lock()) self->meetingSide().sessionsInUseChanged();
        };
    }
    // A new recorder hears the word list, the people's names and the
    // corrections of its meeting's languages.
    const WordListHooks& words = shared_.hooks.words;
    // This assigns through the pointer, into the object the parts handed over, so whoever shares
    // that object sees the word list hook. Replacing the pointer would reach nobody else.
    if (state_.vocabulary && words.meetingVocabulary) *state_.vocabulary = words.meetingVocabulary;
    // An empty optional equals no shape, so until addMeetingItems saves one, a change of state
    // asks for a rebuild instead of re-titling lines that were never built.
    shownMeetingItems_.reset();
    app_.rebuildMenu();
}

std::optional<std::string> AppMeetingSide::meetingName() const {
    // With a controller the name comes from its reducer, whatever the state. With a bare recording
    // it is known only while the state is Active.
    if (state_.controller) return state_.controller->reducer().meetingName();
    if (!state_.recording) return std::nullopt;
    if (const auto* active = state_.recording->state().as<MeetingState::Active>()) return active->status.name;
    return std::nullopt;
}

AppMeetingSide::MeetingItemsShape AppMeetingSide::meetingItemsShape() const {
    if (!state_.recording) return MeetingItemsShape{{}, MeetingRecordingControls::none(), state_.notice};
    // The notice counts as part of the shape: going from no notice to some text makes two shapes
    // unequal and so leads to a rebuild, even if layout and controls stay the same.
    return MeetingItemsShape{MeetingMenuLayout(state_.recording->state()),
                             MeetingRecordingControls::of(*state_.recording), state_.notice};
}

std::vector<StatusMenuItem> AppMeetingSide::addMeetingItems() {
    if (!state_.recording) return {};
    // Saved with each build, so that the next meetingStateChanged compares against the items
    // really handed out. The request below takes its controls from this copy.
    shownMeetingItems_ = meetingItemsShape();
    // Turns a member function into a menu callback. The delegate is looked up at the click, so an
    // entry that outlives it does nothing.
    const auto action = [weak = app_.weak_from_this()](void (AppMeetingSide::*step)()) {
        return [weak, step] {
            if (const auto self = weak.lock()) (self->meetingSide().*step)();
        };
    };
    return MeetingMenuItems::items(MeetingMenuRequest{
        .state = state_.recording->state(),
        .controls = shownMeetingItems_->controls,
        .meetingName = meetingName(),
        .notice = state_.notice,
        .stop = action(&AppMeetingSide::stopMeetingRecording),
        .pause = action(&AppMeetingSide::pauseMeetingRecording),
        .resume = action(&AppMeetingSide::resumeMeetingRecording),
    });
}

void AppMeetingSide::refreshMeetingItemsInPlace() {
    StatusItem* const item = app_.statusItem();
    if (!item || !state_.recording) return;
    const std::vector<std::string> lines = MeetingMenuItems::leadingLines(state_.recording->state(), meetingName());
    // Lines are matched by position: text 0 goes to entry 0, text 1 to entry 1. This holds only
    // while the meeting items stand first in the menu, in the order they were built.
    for (std::size_t index = 0; index < lines.size(); ++index) item->retitle(index, lines[index]);
}

std::optional<std::string> AppMeetingSide::meetingToolTip() const {
    if (!state_.recording) return std::nullopt;
    return MeetingMenuItems::toolTip(state_.recording->state(), meetingName());
}

void AppMeetingSide::updateStatusItemAppearance() {
    StatusItem* const item = app_.statusItem();
    if (!item || !state_.recording) return;
    item->setToolTip(StatusMenu::toolTip(meetingToolTip(), app_.message));
    item->setRecordingMark(MeetingMenuItems::recording(state_.recording->state()));
}

void AppMeetingSide::menuWillOpen() {
    // While this is set, meetingStateChanged puts off rebuilds, so the entries are not replaced
    // under an open menu.
    menuOpen_ = true;
    refreshMeetingItemsInPlace();
}

void AppMeetingSide::menuDidClose() {
    menuOpen_ = false;
    if (!meetingRebuildPending_) return;
    // However many changes of shape came while the menu was open, they end in this one rebuild,
    // which reads the state as it is now.
    meetingRebuildPending_ = false;
    app_.rebuildMenu();
}

void AppMeetingSide::sessionsInUseChanged() {
    // After the call that marked or released the meeting: its caller may
    // still hold a row of the list that a reload replaces.
    shared_.parts.main->post([weak = app_.weak_from_this()] {
        // The posted work runs later, so the delegate, controller and window are all looked up
        // afresh; each may be gone or not yet made.
        const auto self = weak.lock();
        if (!self) return;
        const std::shared_ptr<MeetingController>& controller = self->meetingSide().state().controller;
        MainWindowController* const window = self->mainWindow();
        if (!controller || window == nullptr) return;
        // The cast gives null both for a section without a controller and for one of another type,
        // and the marks are then left alone.
        if (auto* const pane = dynamic_cast<MeetingsPane*>(window->existingController(MainSection::meetings))) {
            pane->setRunning(controller->uses().sessionsInUse());
        }
    });
}

void AppMeetingSide::meetingStateChanged() {
    if (!state_.recording) return;
    if (MainWindowController* const window = app_.mainWindow()) {
        if (auto* const pane = dynamic_cast<MeetingsPane*>(window->existingController(MainSection::meetings))) {
            pane->updateMeetingState(state_.recording->state());
        }
    }
    if (shared_.hooks.meetingStateChanged) shared_.hooks.meetingStateChanged();
    if (shownMeetingItems_ != meetingItemsShape()) {
        if (menuOpen_) {
            // The lines are not re-titled here: texts for the new shape could land on entries of
            // the old one. The tool tip and recording mark below do not depend on the entries and
            // are still updated.
            meetingRebuildPending_ = true;
        } else {
            app_.rebuildMenu();
            return;
        }
    } else {
        refreshMeetingItemsInPlace();
    }
    updateStatusItemAppearance();
}

void AppMeetingSide::stopMeetingRecording() {
    performMeetingRecordingCommand(MeetingRecordingCommand::stop, std::nullopt, nullptr);
}

void AppMeetingSide::pauseMeetingRecording() {
    if (!state_.recording) return;
    // Read again at the click, since the recording may have moved on since the menu was built. A
    // Pause chosen when Resume is already the one offered only refreshes what is shown.
    const MeetingRecordingControls controls = MeetingRecordingControls::of(*state_.recording);
    if (controls.pause == MeetingRecordingControls::Pause::pause && controls.pauseEnabled) {
        state_.recording->pause();
    }
    meetingStateChanged();
}

void AppMeetingSide::resumeMeetingRecording() {
    if (!state_.recording) return;
    const MeetingRecordingControls controls = MeetingRecordingControls::of(*state_.recording);
    if (controls.pause == MeetingRecordingControls::Pause::resume && controls.pauseEnabled) {
        state_.recording->resume();
    }
    meetingStateChanged();
}

LiveMeetingHeader AppMeetingSide::liveMeetingHeader(const std::string& sessionID,
                                                    const std::optional<SessionSummary>& summary) const {
    // One copy serves the whole header, so the name, phase and saving text all describe the same
    // moment.
    const MeetingState state = state_.recording ? state_.recording->state() : MeetingState{};
    const bool followed = state.sessionID() == sessionID;
    LiveMeetingHeader header;
    if (summary) {
        header.name = summary->displayTitle();
    } else if (const std::optional<std::string> name = followed ? meetingName() : std::nullopt; name && !name->empty()) {
        // An empty name counts as none, so a followed meeting named "" is headed "Meeting".
        header.name = *name;
    } else {
        header.name = "Meeting";
    }
    header.phase = LiveMeetingPhasePolicy::of(sessionID, state, summary);
    if (header.phase == LiveMeetingPhase::saving) {
        // Only Active and Finishing carry a recorder status. In other states it stays empty and
        // the saving text has just the name to go by.
        std::optional<RecorderStatus> status;
        if (const auto* active = state.as<MeetingState::Active>()) status = active->status;
        if (const auto* finishing = state.as<MeetingState::Finishing>()) status = finishing->status;
        header.detail = MeetingStatusTexts::savingText(status, header.name);
    }
    if (followed && state_.recording) {
        MeetingRecordingControls controls = MeetingRecordingControls::of(*state_.recording);
        // The controls carry a session ID of their own and are read apart from the state above, so
        // they are used only when both agree on the session.
        if (controls.sessionID == sessionID) header.controls = std::move(controls);
    }
    return header;
}

bool AppMeetingSide::performMeetingRecordingCommand(MeetingRecordingCommand command,
                                                      const std::optional<std::string>& sessionID, QWidget* window) {
    if (!state_.recording) return false;
    const bool accepted = MeetingRecordingCommands::perform(
        command, state_.recording, sessionID,
        [weak = app_.weak_from_this(), window](const MeetingRecordingCommands::StopQuestion& question,
                                MeetingRecordingCommands::Reply reply) {
            MeetingStopAlert::ask(question.title, question.message, window,
                                  [weak, reply = std::move(reply)](bool confirmed) {
                                      // The answer is passed on even when the delegate has gone;
                                      // only the refresh needs it. The reply comes first so that
                                      // the refresh shows its outcome.
                                      reply(confirmed);
                                      if (const auto self = weak.lock()) self->meetingSide().meetingStateChanged();
                                  });
        },
        MeetingRecordingCommands::speakerLabelling(state_.speakerModels));
    meetingStateChanged();
    return accepted;
}

}  // namespace auren
