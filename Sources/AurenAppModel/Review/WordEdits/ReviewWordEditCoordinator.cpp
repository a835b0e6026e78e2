/*
 * Follows word edits from being queued to being saved, and holds a window close back until they
 * are settled. Each tracked edit gets a task that waits for its save and sorts out a failure: the
 * text goes back into the field, or onto the unsaved list, or a problem is shown. A close waits
 * for the pending tasks and then saves the text taken from the open field, while entries on the
 * unsaved list refuse it outright. The tasks hold the coordinator weakly, so they do not keep it
 * alive while they wait.
 */
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"

#include <algorithm>
#include <exception>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {


static const char* const closeRefusedNotice =
    "Some words you edited were not saved. Edit them again or dismiss each one, then close the window.";

// Joins messages with single spaces.
static std::string joinedWordEditMessages(const std::vector<FailedWordEdit>& failures) {
    std::string joined;
    for (const FailedWordEdit& failure : failures) {
        if (!joined.empty()) joined += ' ';
        joined += failure.message;
    }
    return joined;
}

// Rethrowing is how the type of a stored exception is found. The pointer must not be null, which
// save ensures by testing it first.
static bool isWordEditCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The object has to be owned by a shared_ptr, because track and shouldClose hand out
// weak_from_this.
std::shared_ptr<ReviewWordEditCoordinator> ReviewWordEditCoordinator::make(std::weak_ptr<ReviewWordEditHost> host,
                                                                           std::shared_ptr<Executor> main) {
    return std::shared_ptr<ReviewWordEditCoordinator>(new ReviewWordEditCoordinator(std::move(host), std::move(main)));
}

// Members are initialised in declaration order, so main_ has to be declared ahead of closeGate_,
// or it would copy a pointer that was already moved from.
ReviewWordEditCoordinator::ReviewWordEditCoordinator(std::weak_ptr<ReviewWordEditHost> host,
                                                     std::shared_ptr<Executor> main)
    : host_(std::move(host)), main_(main), closeGate_(std::move(main)) {}

void ReviewWordEditCoordinator::track(Tracked edit) {
    const std::int64_t id = ++nextID_;
    Saving saving{.edit = {std::move(edit.words), std::move(edit.text), std::move(edit.seen)},
                  .restoring = std::move(edit.restoring),
                  .waiter = std::nullopt,
                  .refusal = nullptr,
                  .flag = std::make_shared<SavedFlag>()};
    // The flag is shared by this callback and the saving task, which lets save tell a failure
    // before the commit from one after it.
    ReviewWordEditWait::Committed committed = [flag = saving.flag, saved = std::move(edit.saved)](
                                                  const ReviewWordEdit& record) {
        flag->value = true;
        if (saved) saved(record);
    };
    // Queued now, so the session saves the edits in the order they were made.
    try {
        saving.waiter = edit.queue(std::move(committed));
    } catch (...) {
        // A refusal is kept rather than thrown to the caller, so it takes the same path through
        // save as a failure that comes later.
        saving.refusal = std::current_exception();
    }
    LaunchedTask<std::optional<FailedWordEdit>> task =
        launch(main_, tracked(weak_from_this(), id, std::move(saving), std::move(edit.ended)));
    pending_.push_back(Pending{id, std::move(task)});
}

Task<std::optional<FailedWordEdit>> ReviewWordEditCoordinator::tracked(std::weak_ptr<ReviewWordEditCoordinator> weak,
                                                                       std::int64_t id, Saving saving,
                                                                       std::function<void()> ended) {
    if (weak.expired()) co_return std::nullopt;
    // Copied before saving is moved away, since a failure has to report the words and text again.
    const TypedWordEdit edit = saving.edit;
    const std::optional<std::string> restoring = saving.restoring;
    Task<std::optional<std::string>> saved = save(weak, std::move(saving));
    const std::optional<std::string> message = co_await std::move(saved);
    // Locked after the wait, so the coordinator can go away while the save runs. The entry leaves
    // pending_ before ended is called, so whoever is notified finds this edit no longer pending.
    if (const auto self = weak.lock()) {
        std::erase_if(self->pending_, [id](const Pending& entry) { return entry.id == id; });
    }
    if (ended) ended();
    if (!message) co_return std::nullopt;
    co_return FailedWordEdit{edit.words, edit.text, edit.seen, *message, restoring};
}

void ReviewWordEditCoordinator::dropJoinsAfterFailure(ReviewWordEditHost& host) {
    // Asked before the joins are dropped, because the refresh is needed just when there were some
    // to drop.
    const bool joined = host.holdsJoins();
    host.dropJoins();
    if (joined) host.refresh();
}

// Returns a message if the edit was not saved, and nothing if it was saved, was cancelled or the
// coordinator is gone. The order of the cases matters: a committed edit must be ruled out before
// its text is offered for editing again.
Task<std::optional<std::string>> ReviewWordEditCoordinator::save(std::weak_ptr<ReviewWordEditCoordinator> weak,
                                                                 Saving saving) {
    std::exception_ptr error = saving.refusal;
    // Queueing worked but gave nothing to wait for, which counts as done.
    if (!error && !saving.waiter) co_return std::nullopt;
    if (!error) {
        try {
            Task<std::optional<ReviewWordEdit>> waited = (*saving.waiter)();
            co_await std::move(waited);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (!error || isWordEditCancellation(error)) co_return std::nullopt;
    const std::string description = errorDescription(error);
    const auto self = weak.lock();
    if (!self) co_return std::nullopt;
    const std::shared_ptr<ReviewWordEditHost> host = self->host_.lock();
    if (host) self->dropJoinsAfterFailure(*host);
    if (saving.flag->value) {
        // Committed, and a later step failed: the words are changed already.
        if (host) {
            host->setProblem(description);
            host->refreshFooter();
        }
        // No message is returned, so a close that waits for this edit does not treat it as
        // unsaved.
        co_return std::nullopt;
    }
    if (saving.restoring) {
        std::string message = "The deleted words were not restored: " + description;
        if (host) {
            host->setProblem(message);
            host->refreshFooter();
        }
        co_return message;
    }
    std::string message = TranscriptWordEdit::withTyped(description, saving.edit.text);
    // Once the field has taken the text back, the edit is not listed as unsaved as well.
    if (host && host->reopenWordEdit(saving.edit, message)) co_return message;
    // During a close the failure travels through tracked to saveBeforeClose, and
    // keepAfterFailedClose puts it on the list; adding it here too would list it twice.
    if (!self->closeGate_.saving()) {
        self->unsaved_.edits.push_back(
            FailedWordEdit{saving.edit.words, saving.edit.text, saving.edit.seen, message, std::nullopt});
    }
    if (host) {
        host->setProblem(message);
        host->refreshFooter();
    }
    co_return message;
}

// The strong host pointer keeps the host alive for the whole save. Unlike in save, a cancellation
// before the commit gives a message here, so the typed text is not dropped silently.
Task<std::optional<std::string>> ReviewWordEditCoordinator::saveTypedEdit(
    std::weak_ptr<ReviewWordEditCoordinator> weak, TypedWordEdit edit) {
    std::shared_ptr<ReviewWordEditHost> host;
    if (const auto self = weak.lock()) host = self->host_.lock();
    if (!host) co_return std::nullopt;
    const auto flag = std::make_shared<SavedFlag>();
    std::exception_ptr error;
    try {
        Task<void> saved = host->saveTypedEdit(edit, [flag](const ReviewWordEdit&) { flag->value = true; });
        co_await std::move(saved);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return std::nullopt;
    if (const auto self = weak.lock()) self->dropJoinsAfterFailure(*host);
    // The commit happened and a later step threw, so the words are changed and there is nothing to
    // keep.
    if (flag->value) co_return std::nullopt;
    co_return TranscriptWordEdit::withTyped(errorDescription(error), edit.text);
}

bool ReviewWordEditCoordinator::shouldClose() {
    const std::shared_ptr<ReviewWordEditHost> host = host_.lock();
    const bool saving = closeGate_.saving();
    // Edits that already failed need the user's decision, so no new save is started for them.
    if (!unsaved_.empty() && !saving) {
        if (host) {
            host->closeRefused();
            host->setNotice(closeRefusedNotice);
            host->refreshFooter();
        }
        return false;
    }
    bool typed = false;
    if (unsaved_.empty() && !saving && host) {
        // The edit is taken out of the field and parked in heldOpenEdit_, from where either
        // saveBeforeClose or the closing path picks it up.
        if (std::optional<TypedWordEdit> open = host->takeOpenWordEdit()) {
            heldOpenEdit_ = std::move(open);
            typed = true;
        }
    }
    std::vector<LaunchedTask<std::optional<FailedWordEdit>>> tasks;
    if (!saving) {
        // These are copies of the task handles, so the close can still await a task after tracked
        // has removed its entry from pending_.
        for (const Pending& entry : pending_) tasks.push_back(entry.saving);
    }
    // The gate passes on one joined message, while this shared record carries the single failures
    // from the save to the keep callback.
    const auto outcome = std::make_shared<CloseSaveOutcome>();
    const std::weak_ptr<ReviewWordEditCoordinator> weak = weak_from_this();
    const bool mustSave = typed || !tasks.empty();
    // With no open edit and two pending saves, typed is false but mustSave is true: the answer is
    // false and the window closes once both succeed. With neither, the answer is true at once.
    // While a save runs, mustSave is false, yet the gate refuses because it checks its own flag
    // first.
    const bool answer = closeGate_.shouldClose(ReviewCloseGate::Request{
        .typed = mustSave,
        .save = [weak, typed, tasks, outcome]() { return saveBeforeClose(weak, typed, tasks, outcome); },
        .close =
            [weak]() {
                const auto self = weak.lock();
                if (!self) return;
                if (const auto host = self->host_.lock()) host->closeWindow();
            },
        .keep =
            [weak, outcome](const std::string& message) {
                if (const auto self = weak.lock()) self->keepAfterFailedClose(*outcome, message);
            },
    });
    if (!answer && host) host->refreshToolbar();
    return answer;
}

Task<std::optional<std::string>> ReviewWordEditCoordinator::saveBeforeClose(
    std::weak_ptr<ReviewWordEditCoordinator> weak, bool typed,
    std::vector<LaunchedTask<std::optional<FailedWordEdit>>> after, std::shared_ptr<CloseSaveOutcome> outcome) {
    // Edits made earlier are awaited before the open one is saved, and a failure does not stop the
    // loop, so all failures are gathered.
    for (const LaunchedTask<std::optional<FailedWordEdit>>& task : after) {
        std::optional<FailedWordEdit> failure = co_await task;
        if (failure) outcome->failures.push_back(std::move(*failure));
    }
    if (typed) {
        std::optional<TypedWordEdit> held;
        if (const auto self = weak.lock()) {
            const auto host = self->host_.lock();
            // Once the window is closing, its closing path saves the held edit.
            if (host && !host->closing() && self->heldOpenEdit_) held = self->takeHeldOpenEdit();
        }
        if (held) {
            Task<std::optional<std::string>> saved = saveTypedEdit(weak, *held);
            if (std::optional<std::string> message = co_await std::move(saved)) {
                outcome->failures.push_back(FailedWordEdit{held->words, held->text, held->seen, *message, std::nullopt});
            }
        }
    }
    if (outcome->failures.empty()) co_return std::nullopt;
    co_return joinedWordEditMessages(outcome->failures);
}

// Sorts the failures of a refused close. With typed edit A, restore B and typed edit C failing, A
// goes back into the field if the host accepts it, C joins the unsaved list and B's message
// becomes the problem shown.
void ReviewWordEditCoordinator::keepAfterFailedClose(const CloseSaveOutcome& outcome, const std::string& message) {
    const std::shared_ptr<ReviewWordEditHost> host = host_.lock();
    if (!host || host->closing()) return;
    host->closeRefused();
    host->refreshToolbar();
    std::vector<FailedWordEdit> typed;
    std::vector<FailedWordEdit> restores;
    for (const FailedWordEdit& failure : outcome.failures) (failure.restoring ? restores : typed).push_back(failure);
    if (!typed.empty()) {
        if (!host->editingWords()) host->startEditingWords();
        const FailedWordEdit& first = typed.front();
        if (host->reopenWordEdit(TypedWordEdit{first.words, first.text, first.seen}, first.message)) {
            typed.erase(typed.begin());
        }
    }
    // What lands here makes the next shouldClose refuse until it is reopened or dismissed.
    for (FailedWordEdit& failure : typed) unsaved_.edits.push_back(std::move(failure));
    // A message without recorded failures means the save itself threw, so that message is all
    // there is to show.
    if (outcome.failures.empty()) {
        host->setProblem(message);
    } else if (restores.empty()) {
        // Typed failures carry their message with them, in the field or on the list, so an older
        // problem is cleared.
        host->setProblem(std::nullopt);
    } else {
        host->setProblem(joinedWordEditMessages(restores));
    }
    host->refreshFooter();
}

bool ReviewWordEditCoordinator::reopenNextUnsaved() {
    const std::shared_ptr<ReviewWordEditHost> host = host_.lock();
    if (unsaved_.empty() || !host) return false;
    const FailedWordEdit& first = unsaved_.edits.front();
    // If the host does not take the edit, it stays first on the list. It is erased after the call
    // because first refers into the list.
    if (!host->reopenWordEdit(TypedWordEdit{first.words, first.text, first.seen}, first.message)) return false;
    unsaved_.edits.erase(unsaved_.edits.begin());
    return true;
}

void ReviewWordEditCoordinator::dismissFirstUnsaved() {
    if (!unsaved_.empty()) unsaved_.edits.erase(unsaved_.edits.begin());
}

std::optional<TypedWordEdit> ReviewWordEditCoordinator::takeHeldOpenEdit() {
    std::optional<TypedWordEdit> held = std::move(heldOpenEdit_);
    // A moved-from optional still counts as holding a value, so without the reset the same edit
    // could be taken twice.
    heldOpenEdit_.reset();
    return held;
}

}  // namespace auren
