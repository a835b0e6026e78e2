#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Review/WordEdits/FailedWordEdit.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewCloseGate.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditHost.hpp"
#include "AurenAppModel/Review/WordEdits/UnsavedWordEdits.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditWait.hpp"

namespace auren {

// Between a review window and its session for word edits: queues each edit
// and keeps the wait for its save; a failed save reopens the field over the
// same words with the typed text and the reason, or lists the edit as
// unsaved; and it decides whether the window may close: never while unsaved
// edits are listed, else only once every edit in flight and the text still
// open in the field were saved. Holds its host weakly. Main thread only.
class ReviewWordEditCoordinator : public std::enable_shared_from_this<ReviewWordEditCoordinator> {
public:
    // Queues the edit on the session with the committed callback given,
    // returning the wait for its save (none: nothing queued), or throws the
    // session's refusal.
    using Queue = std::function<std::optional<ReviewWordEditWait::Waiter>(ReviewWordEditWait::Committed)>;

    // One edit to track.
    struct Tracked {
        std::vector<ReviewWord> words;  // empty for a restore
        std::string text;               // empty for a restore
        ReviewRevision seen;
        std::optional<std::string> restoring{};  // the segment of a restore
        std::function<void(const ReviewWordEdit&)> saved{};  // the edit once committed
        std::function<void()> ended{};  // once its save is over, whatever the outcome
        Queue queue;
    };

    static std::shared_ptr<ReviewWordEditCoordinator> make(std::weak_ptr<ReviewWordEditHost> host,
                                                           std::shared_ptr<Executor> main);
    ReviewWordEditCoordinator(const ReviewWordEditCoordinator&) = delete;
    ReviewWordEditCoordinator& operator=(const ReviewWordEditCoordinator&) = delete;

    // Queues the edit now, after every edit tracked before it.
    void track(Tracked edit);
    // Whether the window may close now; false: it stays, and may be closed
    // by the coordinator once its saves are done.
    bool shouldClose();
    // Reopens the first unsaved edit; false when there is none or it could
    // not be reopened (it then stays listed).
    bool reopenNextUnsaved();

    const ReviewCloseGate& closeGate() const { return closeGate_; }
    const UnsavedWordEdits& unsaved() const { return unsaved_; }
    // Forgets the first unsaved edit, when there is one.
    void dismissFirstUnsaved();
    std::size_t pendingCount() const { return pending_.size(); }
    const std::optional<TypedWordEdit>& heldOpenEdit() const { return heldOpenEdit_; }
    // The held edit, taken by the closing path.
    std::optional<TypedWordEdit> takeHeldOpenEdit();

private:
    // Set once the session reports the edit committed.
    struct SavedFlag {
        bool value = false;
    };
    // The failures of the saves before a close.
    struct CloseSaveOutcome {
        std::vector<FailedWordEdit> failures;
    };
    struct Pending {
        std::int64_t id = 0;
        LaunchedTask<std::optional<FailedWordEdit>> saving;
    };
    // An edit whose save is awaited, with what was queued.
    struct Saving {
        TypedWordEdit edit;
        std::optional<std::string> restoring;
        std::optional<ReviewWordEditWait::Waiter> waiter;
        std::exception_ptr refusal;
        std::shared_ptr<SavedFlag> flag;
    };

    ReviewWordEditCoordinator(std::weak_ptr<ReviewWordEditHost> host, std::shared_ptr<Executor> main);

    static Task<std::optional<FailedWordEdit>> tracked(std::weak_ptr<ReviewWordEditCoordinator> weak,
                                                       std::int64_t id, Saving saving,
                                                       std::function<void()> ended);
    static Task<std::optional<std::string>> save(std::weak_ptr<ReviewWordEditCoordinator> weak, Saving saving);
    static Task<std::optional<std::string>> saveTypedEdit(std::weak_ptr<ReviewWordEditCoordinator> weak,
                                                          TypedWordEdit edit);
    static Task<std::optional<std::string>> saveBeforeClose(
        std::weak_ptr<ReviewWordEditCoordinator> weak, bool typed,
        std::vector<LaunchedTask<std::optional<FailedWordEdit>>> after, std::shared_ptr<CloseSaveOutcome> outcome);
    void keepAfterFailedClose(const CloseSaveOutcome& outcome, const std::string& message);
    // Drops the host's joins, redrawing when there were any.
    void dropJoinsAfterFailure(ReviewWordEditHost& host);

    std::weak_ptr<ReviewWordEditHost> host_;
    std::shared_ptr<Executor> main_;
    ReviewCloseGate closeGate_;
    std::vector<Pending> pending_;
    std::optional<TypedWordEdit> heldOpenEdit_;
    UnsavedWordEdits unsaved_;
    std::int64_t nextID_ = 0;
};

}  // namespace auren
