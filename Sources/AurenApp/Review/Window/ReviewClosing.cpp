/*
 * Closes a review once and lets quitting wait for it. A close of the own window is first put to
 * the word edits, then beginClosing stops the player, collects the last typed word, hands it to
 * the session's close and keeps the running task in closeTask. That task is both the mark that
 * closing has begun and what the quit path awaits. An embedded review has no window of its own to
 * close, so closeWindow and startClosing begin the sequence themselves before they end the
 * surface.
 */
#include "AurenApp/Review/Window/ReviewClosing.hpp"

#include <utility>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenAppModel/Review/WordEdits/FailedWordEdit.hpp"
#include "AurenAppModel/Review/WordEdits/OpenWordField.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"

namespace auren {

bool ReviewClosing::windowShouldClose() {
    ReviewWindow& w = window_;
    // Once closeTask is set the word edits are not asked again, so they cannot hold up a close
    // already under way.
    if (w.surface().window() != &w.surface().ownedWindow() || shared_.closeTask) return true;
    return w.wordEdits().shouldClose();
}

void ReviewClosing::windowWillClose() {
    ReviewWindow& w = window_;
    if (w.surface().window() == &w.surface().ownedWindow()) beginClosing();
}

void ReviewClosing::beginClosing() {
    ReviewWindow& w = window_;
    if (shared_.closeTask) return;
    w.player().invalidate();
    // Detached before the session closes, so changes made while it closes no longer call back into
    // the window.
    w.review()->setOnChange(nullptr);
    std::optional<TypedWordEdit> typed;
    if (shared_.turnList) {
        TurnWordEditor& editor = shared_.turnList->wordEditor();
        if (const std::optional<WordEditTarget> target = editor.wordEdit()) {
            // The text is read before close() ends the field; the target is already a copy held
            // here.
            std::string text = editor.typed();
            editor.close();
            typed = openFieldEdit(target->words, target->shown, std::move(text), target->seen);
        }
    }
    // The held edit is taken in every case; the field's text wins over it.
    std::optional<TypedWordEdit> held = w.wordEdits().takeHeldOpenEdit();
    const std::optional<TypedWordEdit>& handed = typed ? typed : held;
    std::optional<ReviewSession::TypedEdit> edit;
    if (handed) edit = handedTypedEdit(handed->words, handed->text, handed->seen);
    Task<void> closing = w.review()->close(std::move(edit));
    // Setting closeTask makes every later beginClosing return early. The task gets a weak pointer,
    // so a running close does not keep the window alive.
    shared_.closeTask = launch(w.review()->main(), closed(w.weak_from_this(), std::move(closing)));
}

Task<void> ReviewClosing::closed(std::weak_ptr<ReviewWindow> weak, Task<void> closing) {
    co_await std::move(closing);
    const auto self = weak.lock();
    if (!self) co_return;
    // Moved out and cleared before the call, so the handler runs once even if it comes back to
    // this window.
    std::function<void()> onClose = std::move(self->onClose);
    self->onClose = nullptr;
    self->onRelabel = nullptr;
    if (onClose) onClose();
}

void ReviewClosing::closeWindow() {
    ReviewWindow& w = window_;
    if (!w.surface().isEmbedded()) {
        w.surface().ownedWindow().close();
        return;
    }
    beginClosing();
    w.surface().close();
}

void ReviewClosing::startClosing(ReviewWindow& window) {
    if (!window.closeTask()) window.closer().beginClosing();
    window.surface().close();
}

Task<void> ReviewClosing::waitedUntilClosed(std::shared_ptr<ReviewWindow> window) {
    startClosing(*window);
    if (window->closeTask()) co_await *window->closeTask();
}

ClosingReview ReviewClosing::closing(std::shared_ptr<ReviewWindow> window) {
    // Both functions hold the window strongly, so it lives at least as long as the ClosingReview.
    return ClosingReview{
        .startClosing = [window] { startClosing(*window); },
        .waitUntilClosed = [window] { return waitedUntilClosed(window); },
    };
}

Task<void> ReviewClosing::waitedForAll(std::vector<ClosingReview> reviews) {
    // Waiting one after another costs no extra time when closeAll has started every closing
    // beforehand: the total is about that of the slowest.
    for (const ClosingReview& review : reviews) {
        Task<void> closed = review.waitUntilClosed();
        co_await std::move(closed);
    }
}

Task<bool> ReviewClosing::closeAll(std::vector<ClosingReview> reviews, BootClock::duration limit,
                                   std::shared_ptr<TaskTimer> timer, std::shared_ptr<Executor> main) {
    // All are started before any is awaited, so a slow review does not keep the others on screen.
    for (const ClosingReview& review : reviews) review.startClosing();
    LaunchedTask<void> waited = launch(main, waitedForAll(std::move(reviews)));
    Task<bool> inTime = waitAtMost(std::move(timer), limit, std::move(waited));
    co_return co_await std::move(inTime);
}

}  // namespace auren
