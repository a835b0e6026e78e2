/*
 * Switches the pane's content stack between its list and one meeting's view, and lets an embedded
 * review finish before something replaces it. `live_` is the mode: null means the list. Leaving a
 * meeting goes through `prepare` or `showList`, which may only start the review's close and
 * return. `reviewSurfaceClosed` then finishes the move and runs what was parked in the view's
 * `MeetingContentState`: a window close or a stored navigation.
 */
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <QMenu>
#include <QStackedWidget>
#include <QWidget>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingProgressView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingOpenPolicy.hpp"

namespace auren {

MeetingNavigation::MeetingNavigation(MeetingsPane& pane)
    : pane_(pane), anchor_(std::make_shared<Anchor>(Anchor{this})) {}

LiveMeetingView* MeetingNavigation::live() const { return live_; }

// Closures hold the anchor weakly and check twice, for the anchor and for its pointer. The second
// check matters when this object dies inside a running closure: the locked `shared_ptr` keeps the
// anchor alive, and only the null tells that the navigation is gone.
MeetingNavigation::~MeetingNavigation() { anchor_->navigation = nullptr; }

ReviewWindow* MeetingNavigation::review() const { return live_ ? live_->review() : nullptr; }

QWidget* MeetingNavigation::focusTarget() const { return live_ ? live_->focusTarget() : nullptr; }

void MeetingNavigation::focusShown() {
    if (!live_ || !pane_.isVisible()) return;
    if (QWidget* target = live_->focusTarget()) target->setFocus(Qt::OtherFocusReason);
}

void MeetingNavigation::showLive(const std::string& sessionID, const std::filesystem::path& directory) {
    if (live_ && live_->sessionID() == sessionID) {
        // Asking again for the shown meeting drops a navigation parked for another one, so a later
        // close of the review does not jump there.
        live_->contentState().afterClose = nullptr;
        focusShown();
        return;
    }
    const std::weak_ptr<Anchor> anchor = anchor_;
    // The replay calls `showLive` again with copies of the arguments. It runs after `showList` has
    // emptied `live_`, so `prepare` answers true the second time and the view is built.
    const bool now = prepare(sessionID, [anchor, sessionID, directory] {
        const auto alive = anchor.lock();
        if (alive && alive->navigation) alive->navigation->showLive(sessionID, directory);
    });
    if (!now) return;

    const MeetingsPane::Request& request = pane_.request();
    auto* progress = new MeetingProgressView(false);
    auto* more = new MeetingActionsButton;
    more->setToolTip(QStringLiteral("More meeting actions"));
    more->setAccessibleName(QStringLiteral("More meeting actions"));
    more->makeMenu = [anchor, sessionID]() -> std::unique_ptr<QMenu> {
        const auto alive = anchor.lock();
        if (!alive || !alive->navigation || !alive->navigation->makeMenu) return nullptr;
        return alive->navigation->makeMenu(sessionID);
    };
    auto* view = new LiveMeetingView(LiveMeetingView::Request{
        .sessionID = sessionID,
        .directory = directory,
        .main = request.main,
        .timer = request.timer,
        .env = request.env,
        .progress = progress,
        .more = more,
        .onBack =
            [anchor] {
                const auto alive = anchor.lock();
                if (!alive || !alive->navigation) return;
                MeetingNavigation& navigation = *alive->navigation;
                // Going back replaces a parked window close: once the review has closed, only the
                // list shows and the window stays open.
                if (navigation.live_) navigation.live_->contentState().closeMainWindow = false;
                navigation.showList();
            },
        .onRecordingCommand =
            [anchor, sessionID](MeetingRecordingCommand command) {
                const auto alive = anchor.lock();
                if (!alive || !alive->navigation) return;
                // The handler may end this navigation, so the anchor's pointer is read again
                // before the header is refreshed.
                MeetingsPane& pane = alive->navigation->pane_;
                if (pane.onRecordingCommand) pane.onRecordingCommand(command, sessionID);
                // The header shows what the command changed.
                if (alive->navigation) alive->navigation->refreshLiveHeader();
            },
        .onLearnText =
            [anchor](const LiveHints::CorrectionLearningState& state, const std::string& heard,
                     const std::string& meant) {
                const auto alive = anchor.lock();
                if (!alive || !alive->navigation || !alive->navigation->pane_.learnLiveText) return LiveTextLearning{};
                return alive->navigation->pane_.learnLiveText(state, heard, meant);
            },
        .knownNames = pane_.knownNames,
    });
    // Both pointers must be set before `refreshLiveHeader`, which returns at once without `live_`
    // and skips the progress without `progress_`.
    live_ = view;
    progress_ = progress;
    QStackedWidget* content = pane_.views().content;
    content->addWidget(view);
    content->setCurrentWidget(view);
    refreshLiveHeader();
    // Off screen the view is installed but not started; `sectionDidShow` starts it later.
    if (pane_.onScreen()) view->start();
    focusShown();
}

void MeetingNavigation::removeLive() {
    if (!live_) return;
    LiveMeetingView* view = live_;
    // Cleared before the view is taken apart, so whatever calls back in meanwhile already finds
    // list mode.
    live_ = nullptr;
    progress_ = nullptr;
    view->stopRefresh();
    pane_.views().content->removeWidget(view);
    view->hide();
    // The back button that got here may still be inside its click.
    view->deleteLater();
}

void MeetingNavigation::showList() {
    if (!live_) return;
    MeetingContentState& state = live_->contentState();
    state.afterClose = nullptr;
    // With an open review this runs in two passes. The first asks for and starts the close, then
    // returns. The second comes from `reviewSurfaceClosed` and gets past this check only if the
    // review is gone or reports that it is closing. A refusal leaves the meeting showing.
    if (live_->review() && !live_->reviewClosing()) {
        if (!live_->reviewMayClose()) return;
        // The list shows once the review's surface has closed.
        live_->closeReview();
        return;
    }
    // Copied first because `removeLive` clears `live_`, and the ID is still needed to select the
    // row.
    const std::string shown = live_->sessionID();
    removeLive();
    pane_.views().content->setCurrentWidget(pane_.views().listView);
    pane_.select(shown);
    if (pane_.isVisible()) pane_.views().table->setFocus(Qt::OtherFocusReason);
}

bool MeetingNavigation::installReview(const std::shared_ptr<ReviewWindow>& review) {
    if (!review || !live_ || live_->sessionID() != review->sessionID()) return false;
    // Installing the same review twice counts as success and embeds nothing again.
    if (live_->review() == review.get()) return true;
    const std::weak_ptr<Anchor> anchor = anchor_;
    const bool embedded = live_->embedReview(review, [anchor] {
        if (const auto alive = anchor.lock(); alive && alive->navigation) alive->navigation->reviewSurfaceClosed();
    });
    if (!embedded) {
        // Reopens the latch, so the next `refreshLiveHeader` may ask for the review again.
        live_->contentState().requestedReview = false;
        return false;
    }
    pane_.views().content->setCurrentWidget(live_);
    return true;
}

void MeetingNavigation::refreshLiveHeader() {
    if (!live_) return;
    const std::string& id = live_->sessionID();
    const std::vector<SessionSummary>& sessions = pane_.sessions();
    const auto found =
        std::find_if(sessions.begin(), sessions.end(), [&](const SessionSummary& row) { return row.id == id; });
    const std::optional<SessionSummary> summary =
        found == sessions.end() ? std::nullopt : std::optional<SessionSummary>(*found);
    const MeetingsPane::Request& request = pane_.request();
    const LiveMeetingHeader header =
        request.liveHeader ? request.liveHeader(id, summary) : LiveMeetingHeader::withoutOwner(summary);
    live_->update(header);
    if (progress_) {
        const auto& all = pane_.work().progress;
        const auto progress = all.find(id);
        progress_->show(progress == all.end() ? std::nullopt : std::optional<PostProcessingProgress>(progress->second));
    }
    MeetingContentState& state = live_->contentState();
    // `requestedReview` limits the request to one per view, however often the header refreshes. A
    // meeting missing from the last read has no summary and is not asked for.
    if (!pane_.onScreen() || state.requestedReview || !summary) return;
    if (!MeetingOpenPolicy::canReview(*summary, pane_.work().running.contains(id))) return;
    // Set before the call: if the owner answers at once and embedding fails, `installReview`
    // clears the flag, and setting it afterwards would block the retry.
    state.requestedReview = true;
    if (request.openReview) request.openReview(*summary);
}

bool MeetingNavigation::prepare(const std::string& sessionID, const std::function<void()>& replay) {
    if (!live_) return true;
    MeetingContentState& state = live_->contentState();
    if (live_->sessionID() == sessionID) {
        state.afterClose = nullptr;
        return true;
    }
    // Example: A shows with an open review and B is wanted. B's replay is stored, A's review
    // starts to close and the answer is false. The answer stays false even if the close finishes
    // inside the call, because the replay has then already run.
    if (live_->review() && !live_->reviewClosing()) {
        state.closeMainWindow = false;
        state.afterClose = replay;
        // A refusal keeps the replay for a later close; a close shows the
        // list and runs it.
        if (live_->reviewMayClose()) live_->closeReview();
        return false;
    }
    showList();
    return live_ == nullptr;
}

void MeetingNavigation::reviewSurfaceClosed() {
    std::function<void()> afterClose;
    bool closeWindow = false;
    QPointer<QWidget> host = pane_.window();
    if (live_) {
        MeetingContentState& state = live_->contentState();
        // Both are copied out before `showList`, which clears `afterClose` and drops the view. The
        // local copy also keeps the replay's captured arguments alive while it runs.
        afterClose = state.afterClose;
        closeWindow = state.closeMainWindow;
        if (state.review && state.review->surface().window() != nullptr) host = state.review->surface().window();
    }
    showList();
    // If the view is still there, the return to the list was held back, so neither the window
    // close nor the replay may run.
    if (live_) return;
    if (closeWindow) {
        if (host) host->close();
    } else if (afterClose) {
        afterClose();
    }
}

bool MeetingNavigation::windowShouldClose() {
    if (!live_ || !live_->review()) return true;
    MeetingContentState& state = live_->contentState();
    state.afterClose = nullptr;
    // Set before asking, so that after a refusal the window still closes once the review's surface
    // has closed. The replay is dropped because a closing window has nowhere to navigate.
    state.closeMainWindow = true;
    if (!live_->reviewWindowShouldClose()) return false;
    // The review may have closed meanwhile, taking the view with it.
    if (!live_) return true;
    // The caller closes the window itself on true; left set, the flag would make
    // `reviewSurfaceClosed` close it a second time.
    live_->contentState().closeMainWindow = false;
    live_->closeReview();
    return true;
}

void MeetingNavigation::windowKeyChanged(bool key) {
    ReviewWindow* shown = review();
    if (shown == nullptr) return;
    if (key) {
        shown->windowDidBecomeKey();
    } else {
        shown->windowDidResignKey();
    }
}

void MeetingNavigation::sectionDidShow() {
    if (!live_) return;
    live_->start();
    if (ReviewWindow* shown = review()) {
        // Held weakly because the review may be gone by the time the posted reload runs.
        const std::weak_ptr<ReviewWindow> weak = shown->weak_from_this();
        pane_.request().main->post([weak] {
            if (const auto review = weak.lock()) review->reloadAll();
        });
    }
}

void MeetingNavigation::sectionDidHide() {
    if (!live_) return;
    live_->stopRefresh();
    // A navigation parked before the section was hidden must not run behind the user's back; the
    // view itself stays for `sectionDidShow` to restart.
    live_->contentState().afterClose = nullptr;
}

}  // namespace auren
