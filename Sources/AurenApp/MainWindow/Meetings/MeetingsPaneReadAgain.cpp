#include <chrono>

#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

// Reading the list again while work runs: every 2 s after a read ended, for
// as long as something may still change the list and the section shows.
namespace auren {

bool MeetingsPane::somethingIsWorking() const { return work_.somethingIsWorking(sessions_); }

void MeetingsPane::readAgainWhileWorking() {
    if (!onScreen_ || listState_.readAgain || !somethingIsWorking()) return;
    listState_.readAgain = launch(request_.main, readAgainLater(link_, request_.timer));
}

Task<void> MeetingsPane::readAgainLater(std::weak_ptr<Link> link, std::shared_ptr<TaskTimer> timer) {
    auto sleeping = sleepFor(std::move(timer), std::chrono::milliseconds(readAgainMilliseconds));
    co_await std::move(sleeping);
    const bool cancelled = (co_await currentToken()).stop_requested();
    const auto alive = link.lock();
    if (cancelled || !alive || alive->pane == nullptr) co_return;
    MeetingsPane& pane = *alive->pane;
    pane.listState_.readAgain.reset();
    if (pane.onScreen_) pane.refresh();
}

void MeetingsPane::windowBecameKey(const QWidget* window) {
    if (onScreen_ && window != nullptr && window == this->window()) refresh();
}

}  // namespace auren
