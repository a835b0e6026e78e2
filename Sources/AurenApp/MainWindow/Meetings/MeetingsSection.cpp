/*
 * Builds the Meetings pane from the app's parts and brings its window forward on a chosen meeting.
 * makeMeetingsPane() wraps the optional callbacks so that the pane can call them without a check,
 * draws the first state, sets what opening does and last considers a timed re-read. The registry
 * of sessions in use is fetched through uses at each call and not kept, since it can go away while
 * the pane lives.
 */
#include "AurenApp/MainWindow/Meetings/MeetingsSection.hpp"

#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingOpenPolicy.hpp"

namespace auren::MeetingsSection {

MeetingsPane* makeMeetingsPane(const MeetingsSectionParts& parts) {
    const std::function<SessionUses*()> uses = parts.uses;
    auto* pane = new MeetingsPane(MeetingsPane::Request{
        .root = parts.sessionsFolder,
        .perform =
            [perform = parts.perform](MeetingsPaneAction action, const SessionSummary& session) {
                if (perform) perform(action, session);
            },
        .openReview =
            [openReview = parts.openReview](const SessionSummary& session) {
                if (openReview) openReview(session);
            },
        .beginUsing =
            [uses](const std::string& sessionID, const std::string& operation) {
                // Without a registry the claim counts as refused, so the caller gets false and not
                // a claim nobody recorded.
                SessionUses* registry = uses ? uses() : nullptr;
                return registry != nullptr && registry->beginUsing(sessionID, operation);
            },
        .endUsing =
            [uses](const std::string& sessionID) {
                if (SessionUses* registry = uses ? uses() : nullptr) registry->endUsing(sessionID);
            },
        .liveHeader =
            [liveHeader = parts.liveHeader](const std::string& sessionID, const std::optional<SessionSummary>& row) {
                return liveHeader ? liveHeader(sessionID, row) : LiveMeetingHeader::withoutOwner(row);
            },
        .main = parts.main,
        .timer = parts.timer,
        .catalog = parts.catalog,
        .defaults = parts.defaults,
        .env = parts.env,
    });
    // With no registry there is nothing to hand to setRunning(), so the rows, buttons and live
    // header are drawn directly, with nothing selected.
    if (SessionUses* registry = uses ? uses() : nullptr) {
        pane->setRunning(registry->sessionsInUse());
    } else {
        pane->reloadRows({}, false);
        pane->updateButtons();
        pane->navigation().refreshLiveHeader();
    }
    // The app's reviews open a meeting that can be reviewed: its
    // one-meeting view with its review in place. Any other (one recording,
    // processing or in use) shows its one-meeting view only, which asks for
    // the review once the meeting can be reviewed: a review loaded now would
    // only fail.
    if (parts.openReview) {
        pane->onOpen = [openReview = parts.openReview, pane](const SessionSummary& meeting) {
            // The running work is looked up when the meeting is opened, not when the handler is
            // set, so the answer fits that moment.
            if (MeetingOpenPolicy::canReview(meeting, pane->work().running.contains(meeting.id))) {
                openReview(meeting);
            } else {
                pane->navigation().showLive(meeting.id, meeting.directory);
            }
        };
    }
    // Comes after the running sessions are set, because whether a re-read is due is judged from
    // that work.
    pane->readAgainWhileWorking();
    return pane;
}

void showMeetingsWindow(MainWindowController& window, const std::optional<std::string>& selecting,
                        const std::function<void()>& refreshSettings) {
    window.show(MainSection::meetings, true);
    if (refreshSettings) refreshSettings();
    // Without an ID the pane keeps the selection it has.
    if (!selecting) return;
    // Looked up after show(); if the section has no MeetingsPane, the wish to select is dropped.
    if (auto* pane = dynamic_cast<MeetingsPane*>(window.existingController(MainSection::meetings))) {
        pane->select(selecting);
    }
}

}  // namespace auren::MeetingsSection
