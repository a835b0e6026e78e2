/*
 * Opens, tracks and closes the review windows of meetings, with the shared app state as its
 * record. A request passes `openReview` and its hooks, then the `opening` coroutine loads the
 * window, enters it in `reviewWindows` and presents it. `openingReviews` marks sessions whose load
 * has not ended, which keeps a second request from loading again. Coroutines and callbacks hold
 * this object weakly and look it and the state up again after a wait, since both may have gone.
 * Closing a window runs its `onClose`, which removes the entry and settles the transcript files
 * still owed. Quitting closes the open windows together and answers the termination request
 * afterwards.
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
#include "AurenApp/Review/OpenReviews/ReviewLiveNames.hpp"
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

namespace {

// The review leaves the screen and its closing begins (once); the close
// task to wait for, when there is one.
std::optional<LaunchedTask<void>> appReviewsCloseNow(ReviewWindow& review) {
    // An existing close task means the closing has begun, so a second call just closes the surface
    // and returns the same task.
    if (!review.closeTask()) review.closer().beginClosing();
    review.surface().close();
    return review.closeTask();
}

// The task-bar reason of one open review: it differs between reviews open
// at the same time.
std::string appReviewsDockReason(const ReviewWindow& review) {
    // Two windows alive at once cannot share an address, so the text is unique among open reviews.
    return "review-" + std::to_string(reinterpret_cast<std::uintptr_t>(&review));
}

}  // namespace

AppReviewRequest AppReviewRequest::of(const SessionSummary& session) {
    return AppReviewRequest{.sessionID = session.id, .directory = session.directory, .name = session.displayTitle()};
}

// Shared ownership is needed from the start: the callbacks and coroutines are given
// `weak_from_this()`, which yields a usable pointer only for an object owned by a shared_ptr.
std::shared_ptr<AppReviews> AppReviews::make(AppReviewsParts parts) {
    return std::make_shared<AppReviews>(Private{}, std::move(parts));
}

// A `uses` hook takes precedence over the controller's registry, even when it returns null.
// Without hook, state or controller the result is null, so callers must check it.
SessionUses* AppReviews::uses() const {
    if (parts_.uses) return parts_.uses();
    MeetingAppState* const st = state();
    return st && st->controller ? &st->controller->uses() : nullptr;
}

// Gives a value to compare, not to interpret: `openReview` reads it before the load and `opening`
// reads it again afterwards. A difference means that maintenance ended in between. A session
// without an entry counts as 0.
std::int64_t AppReviews::ended(const std::string& sessionID) const {
    MeetingAppState* const st = state();
    if (!st) return 0;
    const auto found = st->maintenanceEnded.find(sessionID);
    return found == st->maintenanceEnded.end() ? 0 : found->second;
}

// A session can be in both maps, when its old review is still closing while a new opening waits
// for it. The set lists it once.
std::set<std::string> AppReviews::sessionsUnderReview() const {
    std::set<std::string> sessions;
    MeetingAppState* const st = state();
    if (!st) return sessions;
    for (const auto& [id, review] : st->reviewWindows) sessions.insert(id);
    for (const auto& [id, task] : st->openingReviews) sessions.insert(id);
    return sessions;
}

// ---- Opening ----

bool AppReviews::prepare(const AppReviewRequest& request) {
    // False stops the current `openReview`. The callback handed to the hook runs the whole request
    // again from its first step, so it must not rely on anything the first pass found. Without a
    // hook there is nothing to wait for.
    if (!parts_.prepareNavigation) return true;
    return parts_.prepareNavigation(request.sessionID, [weak = weak_from_this(), request] {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->openReview(request);
    });
}

// Runs its steps in order and may stop after any of them; a hook that answers "not now" ends the
// call without an error. Calling it twice for one meeting is harmless: the second call brings the
// open window forward or finds the load already under way.
void AppReviews::openReview(const AppReviewRequest& request) {
    if (!state()) return;
    // 1. The Meetings section in front, the meeting selected.
    if (!parts_.showMeetings || !parts_.showMeetings(request.sessionID)) return;
    // 2. The section first closes the review of another meeting.
    if (!prepare(request)) return;
    // 3. Its one-meeting view shows the meeting.
    if (parts_.showLive) parts_.showLive(request.sessionID, request.directory);
    // 4. A final transcript or summary being made opens the review when done.
    if (parts_.waitsForDeepTranscription && parts_.waitsForDeepTranscription(request)) return;
    if (parts_.waitsForSummary && parts_.waitsForSummary(request)) return;
    // Looked up again because the hooks called above can run arbitrary app code, after which the
    // state may be gone.
    MeetingAppState* const st = state();
    if (!st) return;
    // 5. The open review comes forward again.
    std::weak_ptr<ReviewWindow> closing;
    // A window stays in the map while it closes, so finding it is not enough: its close task tells
    // an open review from one on its way out. The latter must not be brought forward, and is
    // handed weakly to `opening`.
    if (const auto open = st->reviewWindows.find(request.sessionID); open != st->reviewWindows.end()) {
        const std::shared_ptr<ReviewWindow> review = open->second;
        if (!review->closeTask()) {
            present(review);
            // The hook replaces the controller's notice; one of them is told, not both.
            if (parts_.reviewOpened) {
                parts_.reviewOpened(request.sessionID);
            } else if (st->controller) {
                st->controller->reviewOpened(request.sessionID);
            }
            return;
        }
        // 7. A review still closing is waited for first.
        closing = review;
    }
    // 6. One load per meeting.
    if (st->openingReviews.contains(request.sessionID)) return;
    // 8.
    st->openingReviews.insert_or_assign(
        request.sessionID, launch(parts_.main, opening(weak_from_this(), request, closing, ended(request.sessionID))));
}

Task<void> AppReviews::closed(std::shared_ptr<ReviewWindow> review) {
    // Held until its session has closed: a review no one else keeps (one
    // closed unseen) would otherwise go while its close still runs.
    std::optional<LaunchedTask<void>> closing = appReviewsCloseNow(*review);
    // Without a close task there is nothing to wait for, and the coroutine ends at once.
    if (closing) co_await *closing;
}

// Takes a weak pointer instead of relying on `this`, so a load that is still running does not keep
// the object alive. Returns the shown window, or null when the load failed, the meeting is being
// deleted, or the app or the window went away. `endedBefore` was read before the coroutine was
// launched, so maintenance that ends while the previous review closes is noticed too.
Task<std::shared_ptr<ReviewWindow>> AppReviews::opening(std::weak_ptr<AppReviews> weak, AppReviewRequest request,
                                                        std::weak_ptr<ReviewWindow> closing,
                                                        std::int64_t endedBefore) {
    const std::string sessionID = request.sessionID;
    // 1. The meeting's previous review finishes closing.
    if (std::shared_ptr<ReviewWindow> previous = closing.lock()) {
        Task<void> previousClosed = closed(std::move(previous));
        co_await std::move(previousClosed);
    }
    // 2. The load, nothing shown yet.
    std::shared_ptr<ReviewWindow> loaded;
    // Kept past the catch so that a load that threw and one that returned null leave through the
    // same path, after the opening mark is removed.
    std::exception_ptr failure;
    {
        // The task is created while the object is locked but awaited outside that scope. The
        // strong pointer is gone by then and does not extend the object's life for the length of
        // the load.
        std::optional<Task<std::shared_ptr<ReviewWindow>>> load;
        if (const std::shared_ptr<AppReviews> self = weak.lock()) {
            MeetingAppState* const st = self->state();
            if (!st) co_return nullptr;
            if (!self->parts_.load) {
                // A mark left behind would make `openReview` take the session for one still
                // loading and ignore later requests.
                st->openingReviews.erase(sessionID);
                co_return nullptr;
            }
            load.emplace(self->parts_.load(request, st->maintenance));
        }
        if (!load) co_return nullptr;
        try {
            loaded = co_await std::move(*load);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // 3. Back with the app, the opening is over.
    std::optional<ReviewMaintenance::Hold> hold;
    {
        const std::shared_ptr<AppReviews> self = weak.lock();
        MeetingAppState* const st = self ? self->state() : nullptr;
        if (!st) co_return nullptr;
        // Removed before the failure is told, so that the user can try again. There is no
        // suspension point between here and `install`, so on success the session passes from one
        // map to the other within the same turn.
        st->openingReviews.erase(sessionID);
        // 4. The failure told.
        if (failure || !loaded) {
            self->showOpenFailure(request, failure);
            co_return nullptr;
        }
        // 5. A meeting being deleted closes the new review unseen.
        hold = self->runningMaintenance(sessionID);
        // A window that has to close at once is not installed: it never enters `reviewWindows`,
        // gets no `onClose` from here and adds no task-bar reason.
        if (!hold || !std::holds_alternative<ReviewMaintenance::Close>(ReviewMaintenance::response(hold->command()))) {
            // 6.
            self->install(loaded, sessionID);
        }
    }
    // The same test again, outside the block, because the strong pointer to this object must be
    // released before the wait for the close.
    if (hold && std::holds_alternative<ReviewMaintenance::Close>(ReviewMaintenance::response(hold->command()))) {
        Task<void> deleted = closed(std::move(loaded));
        co_await std::move(deleted);
        co_return nullptr;
    }
    // 7. The hold that runs now, or the reread a hold ended meanwhile owes.
    const std::weak_ptr<ReviewWindow> review = loaded;
    // No running hold is treated as Unaffected, which leads to the else branch below.
    const ReviewMaintenance::Response response =
        hold ? ReviewMaintenance::response(hold->command()) : ReviewMaintenance::Response(ReviewMaintenance::Unaffected{});
    if (const auto* readOnly = std::get_if<ReviewMaintenance::ReadOnly>(&response)) {
        // The pause is started while the window is surely alive, then this coroutine drops its own
        // reference before waiting. If the window is closed and released meanwhile, the weak
        // `review` shows it afterwards.
        Task<void> paused = loaded->pauseForMaintenance(*hold, readOnly->banner);
        loaded.reset();
        co_await std::move(paused);
    } else {
        const std::shared_ptr<AppReviews> self = weak.lock();
        // Example: `endedBefore` was 0 and the value is now 1, so a hold ended during the load.
        // What was loaded may predate that work, and everything is read again. Equal values leave
        // the loaded content as it is.
        if (self && self->ended(sessionID) != endedBefore) loaded->reloadAll();
        loaded.reset();
    }
    // 8. Shown, unless it began closing meanwhile.
    const std::shared_ptr<AppReviews> self = weak.lock();
    std::shared_ptr<ReviewWindow> shown = review.lock();
    if (!self || !shown || shown->closeTask()) co_return nullptr;
    // Presenting can itself start the close, when the embed hook answers false. That is why the
    // close task is checked once more before the names are applied.
    self->present(shown);
    // The names given while the meeting recorded become people as the
    // review's own naming makes them.
    if (!shown->closeTask()) ReviewLiveNames::nameAgain(*shown);
    if (self->parts_.reviewOpened) {
        self->parts_.reviewOpened(sessionID);
    } else if (MeetingAppState* const st = self->state(); st && st->controller) {
        st->controller->reviewOpened(sessionID);
    }
    co_return shown;
}

// A null `error` stands for a load that returned no window: the log says "empty" and the alert has
// no detail text. The log gets only the category of a real error, while its full description goes
// to the alert.
void AppReviews::showOpenFailure(const AppReviewRequest& request, const std::exception_ptr& error) {
    const std::string category = error ? ProcessSpawner::logCategory(error) : std::string("empty");
    log_.notice("Session %{public}s: review not opened (%{public}s)", {request.sessionID, category});
    if (!parts_.alert) return;
    parts_.alert("Murmel could not open the review of \u201c" + MeetingTitleQuote::shortened(request.name) + "\u201d.",
                 error ? errorDescription(error) : std::string());
}

// True from the embed hook means that the review has its place and can be shown. False means it
// could not be hosted, and the window is closed instead of being left loaded but invisible.
void AppReviews::present(const std::shared_ptr<ReviewWindow>& review) {
    // Without a one-meeting view to host it, the review has its own window.
    if (!parts_.embed || parts_.embed(review)) {
        review->show();
        return;
    }
    appReviewsCloseNow(*review);
}

// Wires the window to this object before entering it in the map. The callbacks live in the window
// or its session, so they capture both sides weakly: a strong pointer to the window would form a
// cycle and keep it from being freed.
void AppReviews::install(const std::shared_ptr<ReviewWindow>& review, const std::string& sessionID) {
    MeetingAppState* const st = state();
    if (!st) return;
    // Built once and copied into `onClose`, so the presence is withdrawn under the same text it
    // was set with.
    const std::string reason = appReviewsDockReason(*review);
    const std::weak_ptr<AppReviews> weak = weak_from_this();
    const std::weak_ptr<ReviewWindow> weakReview = review;
    review->onClose = [weak, weakReview, sessionID, reason] {
        const std::shared_ptr<AppReviews> self = weak.lock();
        if (!self) return;
        if (const std::shared_ptr<ReviewWindow> closedReview = weakReview.lock()) {
            if (MeetingAppState* const now = self->state()) {
                const auto open = now->reviewWindows.find(sessionID);
                // The entry goes only if it still holds this very window; one that has been
                // replaced under the same session stays.
                if (open != now->reviewWindows.end() && open->second == closedReview) now->reviewWindows.erase(open);
            }
            // Called after the entry is erased, so the list refresh at its end no longer finds
            // this window under review.
            self->reviewClosed(sessionID, *closedReview);
        }
        // Outside the window check: the task-bar reason must be withdrawn even when the window can
        // no longer be locked.
        if (self->parts_.setDockPresence) self->parts_.setDockPresence(false, reason);
    };
    review->onRelabel = [weak, sessionID](bool running) {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->reviewRelabelChanged(sessionID, running);
    };
    const AppReviewHooks& hooks = parts_.reviewHooks;
    ReviewCorrectionLearning& learning = review->review()->correctionLearning();
    // The callback copies its hook, and locks `weak` just to learn whether the reviews still
    // exist. Once they are gone, or without a hook, it answers with no corrections. The hooks
    // below follow the same pattern.
    learning.setCorrectionsToLearn([weak, teach = hooks.correctionsToLearn](const ReviewWordEdit& edit) {
        const std::shared_ptr<AppReviews> self = weak.lock();
        return self && teach ? teach(edit) : std::vector<Correction>{};
    });
    learning.setCorrectionsWriter([weak, writer = hooks.correctionsWriter]() -> ReviewCorrectionLearning::CorrectionsWriter {
        const std::shared_ptr<AppReviews> self = weak.lock();
        return self && writer ? writer() : ReviewCorrectionLearning::CorrectionsWriter{};
    });
    learning.setCorrectionsWritten([weak, written = hooks.correctionsWritten] {
        if (const std::shared_ptr<AppReviews> self = weak.lock(); self && written) written();
    });
    // Keeps two answers apart: no value means that the word list could not be asked, while an
    // empty list would be the hook's own answer.
    review->wordListHeardAs = [weak, heardAs = hooks.wordListHeardAs](const std::string& term)
        -> std::optional<std::vector<std::string>> {
        const std::shared_ptr<AppReviews> self = weak.lock();
        if (!self || !heardAs) return std::nullopt;
        return heardAs(term);
    };
    // Without a hook the fixed text is returned in place of the hook's answer, so the caller has
    // something to report.
    review->addWordListTerm = [weak, add = hooks.addWordListTerm](const std::string& term,
                                                                 const std::optional<std::string>& heardAs) {
        const std::shared_ptr<AppReviews> self = weak.lock();
        if (!self || !add) return std::string(notAvailableWordList);
        return add(term, heardAs);
    };
    // Entered before the watch is started, because a tick that finds the map empty drops the
    // timer.
    st->reviewWindows.insert_or_assign(sessionID, review);
    startTitleWatch();
    if (parts_.setDockPresence) parts_.setDockPresence(true, reason);
    // Transcript files an earlier review left owed are written again.
    if (PendingExports{parts_.defaults}.contains(sessionID)) review->review()->exportFiles().markPending();
}

// Settles the transcript files of a review that has closed. Files still pending are recorded under
// the session, and the next `install` for it marks them to be written again; otherwise an earlier
// record is cleared. A failure to store either is logged and goes no further, so the alert and the
// list refresh still happen.
void AppReviews::reviewClosed(const std::string& sessionID, const ReviewWindow& review) {
    MeetingAppState* const st = state();
    const ReviewSession& session = *review.review();
    if (session.exports().pending) {
        try {
            PendingExports{parts_.defaults}.mark(sessionID);
        } catch (const std::exception&) {
            log_.error("Session %{public}s: could not mark its transcript files pending (%{public}s)",
                       {sessionID, errorDescription(std::current_exception())});
        }
        log_.error("Session %{public}s: transcript files not rewritten when the review closed; marked pending",
                   {sessionID});
        // Looks for a running delete of this meeting. Its transcript files are about to go, so the
        // user is not told that they are out of date; the same silence holds while quitting.
        bool deleting = false;
        if (st && st->meetingCommands) {
            const auto& holds = st->meetingCommands->maintenanceOn();
            const auto held = holds.find(sessionID);
            deleting = held != holds.end() && held->second.command() == ReviewMaintenance::Command::deleteMeeting;
        }
        if (st && !st->quitting && !deleting && parts_.alert) {
            std::string text = exportsNotRewrittenText;
            if (session.exports().problem) text += "\n\n" + *session.exports().problem;
            const std::string message = "Murmel could not update the transcript files of \u201c" +
                                        MeetingTitleQuote::shortened(review.meetingTitle()) + "\u201d.";
            // Posted to run on a later turn, not inside the window's close callback. Message and
            // text are complete strings by then, as the window they were made from may be gone.
            parts_.main->post([weak = weak_from_this(), message, text] {
                if (const std::shared_ptr<AppReviews> self = weak.lock()) self->parts_.alert(message, text);
            });
        }
    } else {
        try {
            PendingExports{parts_.defaults}.clear(sessionID);
        } catch (const std::exception&) {
            log_.error("Session %{public}s: could not clear its pending transcript files (%{public}s)",
                       {sessionID, errorDescription(std::current_exception())});
        }
    }
    if (parts_.refreshList) parts_.refreshList();
}

void AppReviews::reviewRelabelChanged(const std::string& sessionID, bool running) {
    SessionUses* const registry = uses();
    if (registry == nullptr) return;
    // Only this branch sets the mark; the list is refreshed when the relabelling ends.
    if (running) {
        // A refusal leaves the other operation's mark.
        registry->beginUsing(sessionID, reviewingDoing);
        return;
    }
    // Ends the use only if the mark is the review's own. Suppose another operation held the
    // session when relabelling began: the review's mark was refused, and ending the use here would
    // release the session under that operation.
    if (registry->use(sessionID) == std::optional<std::string>(reviewingDoing)) registry->endUsing(sessionID);
    if (parts_.refreshList) parts_.refreshList();
}

// ---- Titles ----

void AppReviews::refreshReviewTitle(const std::string& sessionID) {
    // Does nothing without an open window for the session. The title is read from the session
    // folder on a worker and applied back on the main executor, so a slow disk does not block the
    // interface.
    MeetingAppState* const st = state();
    if (!st || !parts_.readTitle) return;
    const auto open = st->reviewWindows.find(sessionID);
    if (open == st->reviewWindows.end()) return;
    const std::weak_ptr<ReviewWindow> weakReview = open->second;
    const std::filesystem::path folder = open->second->review()->state().session;
    // A static function whose arguments are copied into the coroutine's frame. With a capturing
    // lambda the captures would belong to the lambda object, which is gone once the launch
    // statement ends.
    struct Read {
        static Task<void> title(std::weak_ptr<AppReviews> weak, std::weak_ptr<ReviewWindow> review, std::string id,
                                std::filesystem::path folder,
                                std::function<std::optional<std::string>(const std::filesystem::path&)> read) {
            std::optional<std::string> title;
            try {
                title = co_await offload([read, folder](std::stop_token) { return read(folder); });
            } catch (...) {
                // A failed read leaves the shown title alone; a later tick of the watch tries
                // again.
                co_return;
            }
            const std::shared_ptr<AppReviews> self = weak.lock();
            const std::shared_ptr<ReviewWindow> shown = review.lock();
            MeetingAppState* const st = self ? self->state() : nullptr;
            if (!st || !shown || !title) co_return;
            const auto open = st->reviewWindows.find(id);
            // The window may have closed or been replaced during the read, so it must still be the
            // one in the map. An unchanged title is not set again.
            if (open == st->reviewWindows.end() || open->second != shown || shown->meetingTitle() == *title) co_return;
            shown->setMeetingTitle(*title);
        }
    };
    launch(parts_.main, Read::title(weak_from_this(), weakReview, sessionID, folder, parts_.readTitle));
}

// One timer serves all open reviews. A call while it exists does nothing, so `install` can call
// this for every window.
void AppReviews::startTitleWatch() {
    MeetingAppState* const st = state();
    if (!st || st->reviewTitleWatch) return;
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(static_cast<int>(parts_.titleInterval.count()));
    // The timer is also the connection's context, so the connection ends with it. The weak capture
    // lets a late tick pass without effect.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [weak = weak_from_this()] {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->watchTick();
    });
    timer->start();
    st->reviewTitleWatch = std::move(timer);
}

// Refreshes the titles of the open reviews, or retires the timer when none is left. The next
// `install` then makes a new one.
void AppReviews::watchTick() {
    MeetingAppState* const st = state();
    if (!st) return;
    if (st->reviewWindows.empty()) {
        // Dropped on a later turn: this may run inside the timer's signal.
        if (std::shared_ptr<QTimer> timer = std::exchange(st->reviewTitleWatch, nullptr)) {
            // The exchange has already emptied the state's slot, so a new watch can start at once.
            // The posted empty function holds a reference to the old timer and lets it go when the
            // executor is done with it.
            timer->stop();
            QTimer* const raw = timer.get();
            QObject::disconnect(raw, nullptr, nullptr, nullptr);
            parts_.main->post([timer] {});
        }
        return;
    }
    // The ids are copied first, so that the refreshes do not run while the map itself is being
    // iterated.
    std::vector<std::string> open;
    for (const auto& [id, review] : st->reviewWindows) open.push_back(id);
    for (const std::string& id : open) refreshReviewTitle(id);
}

bool AppReviews::titleWatchRuns() const {
    MeetingAppState* const st = state();
    return st && st->reviewTitleWatch && st->reviewTitleWatch->isActive();
}

// ---- Quitting ----

TerminateReply AppReviews::closeForQuit() {
    // With no window open the app can quit at once. Otherwise the answer is "later", and
    // `quitting` sends the real reply when the closes are over or the time limit has passed.
    MeetingAppState* const st = state();
    if (!st || st->reviewWindows.empty()) return TerminateReply::now;
    std::vector<std::shared_ptr<ReviewWindow>> reviews;
    for (const auto& [id, review] : st->reviewWindows) reviews.push_back(review);
    // From now on a review that closes alerts nothing.
    st->quitting = true;
    launch(parts_.main, quitting(weak_from_this(), std::move(reviews)));
    return TerminateReply::later;
}

// Closes the reviews together under one time limit, logs the edits that were not saved, then lets
// the app quit. The typed text goes to the log as private values, as a last trace of it.
Task<void> AppReviews::quitting(std::weak_ptr<AppReviews> weak, std::vector<std::shared_ptr<ReviewWindow>> reviews) {
    std::optional<Task<bool>> closing;
    std::vector<std::weak_ptr<ReviewWindow>> closingReviews;
    if (const std::shared_ptr<AppReviews> self = weak.lock()) {
        std::vector<ClosingReview> each;
        for (const std::shared_ptr<ReviewWindow>& review : reviews) {
            // The closers are built from strong pointers, while weak ones are kept for the logging
            // after the wait.
            each.push_back(ReviewClosing::closing(review));
            closingReviews.push_back(review);
        }
        closing.emplace(ReviewClosing::closeAll(std::move(each), quitLimit, self->parts_.timer, self->parts_.main));
    }
    // Dropped before the wait, so that this coroutine does not keep closed windows alive. One that
    // has gone is skipped in the loops below.
    reviews.clear();
    bool inTime = true;
    if (closing) inTime = co_await std::move(*closing);
    const std::shared_ptr<AppReviews> self = weak.lock();
    if (!self) co_return;
    for (const std::weak_ptr<ReviewWindow>& weakReview : closingReviews) {
        const std::shared_ptr<ReviewWindow> review = weakReview.lock();
        if (!review) continue;
        // Failed edits are logged whether or not the closes ended in time; the block for `!inTime`
        // adds those whose saving had not finished.
        for (const ReviewFailedWordEdit& failed : review->review()->queueDisplay().failedWordEditsAtClose()) {
            self->log_.error("Quitting after a word edit was not saved (%{private}s; what was typed: %{private}s)",
                             {failed.reason, failed.typed});
        }
        for (const FailedWordEdit& unsaved : review->wordEdits().unsaved().edits) {
            self->log_.error("Quitting with a word edit not saved (what was typed: %{private}s)", {unsaved.text});
        }
    }
    if (!inTime) {
        self->log_.error("Quitting before %{public}ld review windows finished saving",
                         {std::to_string(closingReviews.size())});
        for (const std::weak_ptr<ReviewWindow>& weakReview : closingReviews) {
            const std::shared_ptr<ReviewWindow> review = weakReview.lock();
            if (!review) continue;
            for (const std::string& typed : review->review()->queueDisplay().unsavedWordEdits()) {
                self->log_.error("Quitting before a word edit was saved (what was typed: %{private}s)", {typed});
            }
            // The process is about to end, so background sample work of windows that remain is
            // stopped before the reply.
            review->review()->sampleSync().stopBackgroundWork();
        }
    }
    // True even after a timeout: the limit bounds how long the quit is delayed and does not cancel
    // it.
    if (self->parts_.replyToTerminate) self->parts_.replyToTerminate(true);
}

// ---- The hooks ----

void AppReviews::link(MeetingReviewLinks& links) {
    // The links may be called after this object has gone. They lock the weak pointer at each call
    // and then answer with an empty set or do nothing, except for the let-go link, which still has
    // to call `done`.
    const std::weak_ptr<AppReviews> weak = weak_from_this();
    links.sessionsUnderReview = [weak] {
        const std::shared_ptr<AppReviews> self = weak.lock();
        return self ? self->sessionsUnderReview() : std::set<std::string>{};
    };
    links.refreshReviewTitle = [weak](const std::string& sessionID) {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->refreshReviewTitle(sessionID);
    };
    links.onAutoRelabel = [weak](const std::string& sessionID, bool running) {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->automaticRelabelChanged(sessionID, running);
    };
    links.reviewsLetGo = [weak](const std::string& sessionID, const ReviewMaintenance::Hold& hold,
                                std::function<void()> done) {
        const std::shared_ptr<AppReviews> self = weak.lock();
        // The caller waits for `done`, so it is called here as well: with no reviews left there is
        // nothing to let go of.
        if (!self) return done();
        // A static coroutine that owns the task and the callback through its parameters, so both
        // last until the wait is over.
        struct Then {
            static Task<void> run(Task<void> letGo, std::function<void()> done) {
                try {
                    co_await std::move(letGo);
                } catch (...) {
                    // The meeting is let go of however its review ended.
                }
                done();
            }
        };
        launch(self->parts_.main, Then::run(self->reviewsLetGo(sessionID, hold), std::move(done)));
    };
    links.reviewsTakeBack = [weak](const std::string& sessionID, const ReviewMaintenance::Hold& hold) {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->reviewsTakeBack(sessionID, hold);
    };
    links.openReview = [weak](const SessionSummary& session) {
        if (const std::shared_ptr<AppReviews> self = weak.lock()) self->openReview(AppReviewRequest::of(session));
    };
}

// Adds the reviews to the app's hooks and wraps the steps already there instead of replacing them.
// The hooks hold the object strongly, so it lives at least as long as they do, even if the caller
// drops the returned pointer.
std::shared_ptr<AppReviews> AppReviews::install(AppHooks& hooks, AppReviewsParts parts) {
    const std::shared_ptr<AppReviews> side = make(std::move(parts));
    // Linked before the earlier steps, which may start tool runs already.
    hooks.setUpMeetings = [side, earlier = std::move(hooks.setUpMeetings)] {
        // The state is looked up when the hook runs, not when it is installed, so it need not
        // exist yet at installation.
        MeetingAppState* const st = side->state();
        if (st && st->reviewLinks) side->link(*st->reviewLinks);
        if (earlier) earlier();
    };
    hooks.meetingShouldTerminate = [side, earlier = std::move(hooks.meetingShouldTerminate)] {
        const TerminateReply reply = earlier ? earlier() : TerminateReply::now;
        // An earlier step that answers anything but "now" decides alone, and no review is closed
        // on that call. Only when it answers "now", or there is none, do the reviews have their
        // say.
        if (reply != TerminateReply::now) return reply;
        return side->closeForQuit();
    };
    return side;
}

}  // namespace auren
