/*
 * Holds at most one timed re-read pending in listState_.readAgain, which goes back through
 * refresh() when its delay ends with the pane still on screen.
 */
#include <chrono>

#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingReadAgain.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

// Reading the list again while work runs: the timer, and the read when it
// ends; when to start it is MeetingReadAgain's.
namespace auren {

bool MeetingsPane::somethingIsWorking() const { return work_.somethingIsWorking(sessions_); }

void MeetingsPane::readAgainWhileWorking() {
    const MeetingReadAgain::Facts facts{
        .onScreen = onScreen_, .waiting = listState_.readAgain.has_value(), .work = work_, .sessions = sessions_};
    if (!MeetingReadAgain::due(facts)) return;
    listState_.readAgain = launch(request_.main, readAgainLater(link_, request_.timer));
}

Task<void> MeetingsPane::readAgainLater(std::weak_ptr<Link> link, std::shared_ptr<TaskTimer> timer) {
    auto sleeping = sleepFor(std::move(timer), std::chrono::milliseconds(MeetingReadAgain::delayMilliseconds));
    co_await std::move(sleeping);
    // Stop and life are asked after the sleep, because the pane may have gone meanwhile; the task
    // reaches it only through the weak link.
    const bool cancelled = (co_await currentToken()).stop_requested();
    const auto alive = link.lock();
    if (cancelled || !alive || alive->pane == nullptr) co_return;
    MeetingsPane& pane = *alive->pane;
    // Emptied before refresh(), since a filled slot is reported as waiting when the next re-read
    // is considered.
    pane.listState_.readAgain.reset();
    if (pane.onScreen_) pane.refresh();
}

void MeetingsPane::windowBecameKey(const QWidget* window) {
    if (onScreen_ && window != nullptr && window == this->window()) refresh();
}

}  // namespace auren
