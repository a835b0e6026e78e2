/*
 * Moves a meeting between its open review and whatever else is working on it. A hold begins with
 * reviewsLetGo, which hands over to lettingGo to make the review read-only or close it, and ends
 * with reviewsTakeBack, which counts the end and launches resumed so an open review catches up.
 * runningMaintenance decides which hold counts at this moment, and lettingGo asks it again after
 * waiting, so a hold that ended meanwhile leaves the review alone. The shared record is the
 * MeetingAppState, and the two coroutines look up the AppReviews and the window again after a wait
 * instead of relying on what they saw before it.
 */
#include "AurenApp/Review/OpenReviews/AppReviews.hpp"

#include <QTimer>

#include <exception>
#include <utility>
#include <variant>

#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenAppModel/Review/WordEdits/FailedWordEdit.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenAppModel/Review/WordEdits/UnsavedWordEdits.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewFailedWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueDisplay.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewSampleSync.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// ---- The holds ----

std::optional<ReviewMaintenance::Hold> AppReviews::runningMaintenance(const std::string& sessionID) const {
    MeetingAppState* const st = state();
    if (!st) return std::nullopt;
    if (st->meetingCommands) {
        const auto& holds = st->meetingCommands->maintenanceOn();
        if (const auto held = holds.find(sessionID); held != holds.end()) return held->second;
    }
    if (parts_.backgroundHold) {
        if (std::optional<ReviewMaintenance::Hold> job = parts_.backgroundHold(sessionID)) return job;
    }
    // An entry here is not enough by itself: the relabelling must also name this session as the
    // one it works on. With an entry for "a" while "b" is being relabelled, the answer for "a" is
    // none.
    const auto automatic = st->automaticHolds.find(sessionID);
    if (automatic == st->automaticHolds.end()) return std::nullopt;
    std::optional<std::string> relabelling;
    if (parts_.relabellingSessionID) {
        relabelling = parts_.relabellingSessionID();
    } else if (st->controller) {
        relabelling = st->controller->autoRelabel().relabellingSessionID();
    }
    // An empty optional is unequal to every string, so no relabelling at all also ends here.
    if (relabelling != sessionID) return std::nullopt;
    return automatic->second;
}

// The load is looked up in the call itself and copied into the task, which gets a weak pointer in
// place of `this`.
Task<void> AppReviews::reviewsLetGo(std::string sessionID, ReviewMaintenance::Hold hold) {
    std::optional<LaunchedTask<std::shared_ptr<ReviewWindow>>> loading;
    if (MeetingAppState* const st = state()) {
        if (const auto found = st->openingReviews.find(sessionID); found != st->openingReviews.end()) {
            loading = found->second;
        }
    }
    return lettingGo(weak_from_this(), std::move(sessionID), std::move(hold), std::move(loading));
}

Task<void> AppReviews::lettingGo(std::weak_ptr<AppReviews> weak, std::string sessionID, ReviewMaintenance::Hold hold,
                                 std::optional<LaunchedTask<std::shared_ptr<ReviewWindow>>> loading) {
    // 1. A review still loading is waited for.
    if (loading) {
        try {
            co_await *loading;
        } catch (...) {
            // A load that failed leaves nothing to let go.
        }
    }
    std::shared_ptr<ReviewWindow> review;
    {
        // This strong reference ends with the block, so the waits below do not keep the AppReviews
        // alive; only the review is carried out of it.
        const std::shared_ptr<AppReviews> self = weak.lock();
        MeetingAppState* const st = self ? self->state() : nullptr;
        // 2. The hold is over or was replaced.
        if (!st || self->runningMaintenance(sessionID) != hold) co_return;
        // 3. No review of the meeting is open.
        const auto open = st->reviewWindows.find(sessionID);
        if (open == st->reviewWindows.end()) co_return;
        review = open->second;
    }
    // 4. By the hold's command.
    const ReviewMaintenance::Response response = ReviewMaintenance::response(hold.command());
    if (std::holds_alternative<ReviewMaintenance::Unaffected>(response)) co_return;
    const auto* readOnly = std::get_if<ReviewMaintenance::ReadOnly>(&response);
    // A review that is already closing takes this path even when the command would only need it
    // read-only, since there is nothing left to pause; the hold then waits for the close.
    if (!readOnly || review->closeTask()) {
        Task<void> gone = closed(std::move(review));
        co_await std::move(gone);
        co_return;
    }
    Task<void> paused = review->pauseForMaintenance(hold, readOnly->banner);
    // Lets go of this coroutine's own reference before the wait, so that waiting here is no reason
    // for the window to stay alive.
    review.reset();
    co_await std::move(paused);
}

Task<void> AppReviews::resumed(std::weak_ptr<AppReviews> weak, std::weak_ptr<ReviewWindow> review,
                               ReviewMaintenance::Hold hold) {
    {
        // The window is held until the resume has finished, then released at the end of the block
        // and looked up again.
        const std::shared_ptr<ReviewWindow> held = review.lock();
        if (!held) co_return;
        const std::shared_ptr<ReviewSession> session = held->review();
        Task<void> resuming = session->resume(hold);
        co_await std::move(resuming);
    }
    const std::shared_ptr<ReviewWindow> back = review.lock();
    if (!back || !weak.lock() || back->closeTask()) co_return;
    // Another hold may still pause the review after this one is lifted; playback and display are
    // then left as they are.
    if (back->review()->editability().pauseReason()) co_return;
    back->reloadPlayback();
    back->refresh();
}

void AppReviews::reviewsTakeBack(const std::string& sessionID, const ReviewMaintenance::Hold& hold) {
    MeetingAppState* const st = state();
    if (!st) return;
    // 1. Counted, whether a review is open or not.
    ++st->maintenanceEnded[sessionID];
    // 2. The open review rereads the meeting.
    switch (hold.command()) {
        // After these two commands the end is counted but an open review is not told to reread.
        case ReviewMaintenance::Command::deleteMeeting:
        case ReviewMaintenance::Command::cleanUp:
            return;
        default:
            break;
    }
    const auto open = st->reviewWindows.find(sessionID);
    if (open == st->reviewWindows.end()) return;
    // Launched and not awaited, so the caller goes on while the review catches up.
    launch(parts_.main, resumed(weak_from_this(), open->second, hold));
}

void AppReviews::maintenanceFinished(const std::string& sessionID, const std::optional<ReviewMaintenance::Hold>& hold) {
    // The user's commands end theirs through their own maintenanceFinished.
    if (SessionUses* const registry = uses()) registry->endUsing(sessionID);
    if (hold) reviewsTakeBack(sessionID, *hold);
}

void AppReviews::automaticRelabelChanged(const std::string& sessionID, bool running) {
    MeetingAppState* const st = state();
    if (!st) return;
    if (running) {
        const ReviewMaintenance::Hold hold(ReviewMaintenance::Command::automaticRelabel);
        // Recorded before the launch below, because lettingGo compares its hold with
        // runningMaintenance and would return without touching the review if the entry were not
        // there yet.
        st->automaticHolds.insert_or_assign(sessionID, hold);
        // The relabelling does not wait for the review.
        launch(parts_.main, reviewsLetGo(sessionID, hold));
        return;
    }
    // Stands in when no start was recorded, so that the end is still counted and the review still
    // rereads.
    ReviewMaintenance::Hold hold(ReviewMaintenance::Command::automaticRelabel);
    if (const auto found = st->automaticHolds.find(sessionID); found != st->automaticHolds.end()) {
        hold = found->second;
        // Erased before the meeting is given back, so runningMaintenance no longer reports this
        // hold while the review resumes.
        st->automaticHolds.erase(found);
    }
    reviewsTakeBack(sessionID, hold);
    if (parts_.refreshList) parts_.refreshList();
}

}  // namespace auren
