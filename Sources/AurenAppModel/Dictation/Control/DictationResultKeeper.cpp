/*
 * Keeps the last dictation result available for copying for a limited time, then drops it.
 * retain() hands the session's texts to its retention and starts a new expiry only when they
 * replace the kept result. A timer callback, passed through the main executor when there is one,
 * ends in expire(), which a generation counter guards against outdated timers.
 */
#include "AurenAppModel/Dictation/Control/DictationResultKeeper.hpp"

#include <utility>

#include "AurenAppModel/Dictation/Control/DictationConclusion.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

namespace {

template <class Function, class Fallback>
void fillKeeperStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

}  // namespace

std::shared_ptr<DictationResultKeeper> DictationResultKeeper::make(DictationResultRequest request) {
    return std::shared_ptr<DictationResultKeeper>(new DictationResultKeeper(std::move(request)));
}

// Fills what the request leaves empty, so the other methods call these closures without checking
// them. The fallbacks report an idle state and a failed clipboard write; `main` may stay null.
DictationResultKeeper::DictationResultKeeper(DictationResultRequest request) : request_(std::move(request)) {
    if (!request_.state) request_.state = std::make_shared<DictationSwitchState>();
    if (!request_.session) request_.session = std::make_shared<DictationSessionState>();
    if (!request_.timer) request_.timer = TaskTimer::live();
    fillKeeperStep(request_.writeClipboard, [](const std::string&) { return false; });
    fillKeeperStep(request_.controllerIdle, [] { return true; });
    fillKeeperStep(request_.busy, [] { return false; });
    fillKeeperStep(request_.cancelController, [] {});
    fillKeeperStep(request_.overlay.hide, [] {});
    fillKeeperStep(request_.overlay.cancelHide, [] {});
    fillKeeperStep(request_.rebuildMenu, [] {});
}

DictationResultKeeper::~DictationResultKeeper() { cancelExpiry(); }

void DictationResultKeeper::retain() {
    DictationSessionState& session = *request_.session;
    switch (session.retention.conclude(DictationResult{session.resultText, session.resultOriginal})) {
        case ResultRetention::Conclusion::nothing:
            return;
        case ResultRetention::Conclusion::keptPrevious:
            // The earlier result keeps its running timer. The message mentions it only if there is
            // text to copy and the controller is not idle.
            if (!session.retention.kept().text.empty() && !request_.controllerIdle()) {
                request_.state->message = DictationConclusion::withKeptPrevious(request_.state->message);
            }
            return;
        case ResultRetention::Conclusion::replaced:
            scheduleExpiry();
            return;
    }
}

void DictationResultKeeper::scheduleExpiry() {
    cancelExpiry();
    // Read after cancelExpiry() has raised the counter: from 4 it becomes 5, and this timer
    // carries 5. Scheduling again makes it 6, so a late arrival with 5 is ignored.
    const std::uint64_t generation = generation_;
    const std::weak_ptr<DictationResultKeeper> weak = weak_from_this();
    const std::shared_ptr<Executor> main = request_.main;
    cancelExpiry_ = request_.timer->schedule(request_.timer->now() + keptFor, [weak, main, generation] {
        // Cancelling the timer cannot recall a closure already posted to the executor; the
        // generation it carries covers that gap.
        const auto arrive = [weak, generation] {
            if (const auto self = weak.lock()) self->expire(generation);
        };
        if (main) {
            main->post(arrive);
        } else {
            arrive();
        }
    });
}

void DictationResultKeeper::cancelExpiry() {
    ++generation_;
    // The member is emptied before the call, so each cancel closure runs at most once.
    if (const std::function<void()> cancel = std::exchange(cancelExpiry_, nullptr)) cancel();
}

void DictationResultKeeper::expire(std::uint64_t generation) {
    if (generation != generation_) return;
    // This timer has already fired, so its cancel closure is dropped without being called.
    cancelExpiry_ = nullptr;
    ++generation_;
    // A running dictation keeps its state: only the kept result goes.
    if (request_.busy()) {
        request_.session->retention.discard();
        request_.rebuildMenu();
        return;
    }
    // The busy case has returned above, so the same check in discard() does not stop the clearing
    // here.
    discard();
}

void DictationResultKeeper::discard() {
    if (request_.busy()) return;
    DictationSessionState& session = *request_.session;
    request_.overlay.cancelHide();
    cancelExpiry();
    session.retention.discard();
    // The session's texts go with the kept copy, so a later retain() does not conclude with the
    // discarded result again.
    session.resultText.clear();
    session.resultOriginal.clear();
    request_.cancelController();
    request_.overlay.hide();
    request_.rebuildMenu();
}

void DictationResultKeeper::copy(const std::string& text, const char* copied, const char* failed) {
    // With nothing kept, the clipboard and the current message stay as they are.
    if (text.empty()) return;
    request_.state->message = request_.writeClipboard(text) ? copied : failed;
    request_.rebuildMenu();
}

void DictationResultKeeper::copyResult() {
    copy(request_.session->retention.kept().text, copiedMessage, copyFailedMessage);
}

void DictationResultKeeper::copyOriginal() {
    copy(request_.session->retention.kept().original, copiedOriginalMessage, copyOriginalFailedMessage);
}

}  // namespace auren
