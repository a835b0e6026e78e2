#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"

namespace auren {

// The decisions of a review's edit queue, on values alone: which operation
// runs next, which may run while the labels are unread, the status line of
// an operation, which queued edits are stale and the sentences they and the
// operations left at closing are refused with, which finished operation
// leaves an undo entry, and the reverts an undo of saved batches shows.
// Nothing here touches a session or a file.
struct ReviewQueueRules {
    using Operation = ReviewOperation;
    using Queue = std::vector<std::shared_ptr<Operation>>;

    // The refusal of an operation queued before a change made outside the
    // window was adopted.
    static constexpr std::string_view changedElsewhere =
        "The speaker labels changed outside this window, so that change was not saved. "
        "The window now shows the current labels.";

    // The first operation of the queue that may run now: any, unless the
    // labels are unread; then only one that runs ahead. None when none may.
    static std::shared_ptr<Operation> next(const Queue& queue, bool labelsUnread);

    // Whether the operation may run while the labels are unread: a reload
    // and an export rewrite always; a relabel only with no edit kind (the
    // first eight, undo and fix revert included) before it in the queue
    // (one not in the queue stands behind all of it); an edit kind never.
    static bool runsAhead(const Queue& queue, const Operation& operation);

    // Whether the kind is one of the first eight (edit to editWords).
    static bool isEditKind(const Operation::Kind& kind) noexcept;

    // The status line while an operation of the kind waits or runs: "Saving…"
    // for the edit kinds, "Labelling speakers again…" for a relabel, none for
    // a reload, "Updating the transcript files…" for an export rewrite only
    // while one is pending.
    static std::optional<std::string> activityText(const Operation::Kind& kind, bool exportsPending);

    // Whether the queued operation is a speaker or word edit made on labels
    // older than those last found changed outside the window.
    static bool isStale(const Operation& operation, std::int64_t externalVersion);
    // The refusal of a stale edit: the changed-elsewhere sentence, for a word
    // edit followed by the note quoting what was typed.
    static std::string staleRefusal(const Operation& operation);

    // The refusal of an operation still waiting for the labels when the
    // review closes.
    static std::string closedRefusal(const Operation& operation);

    // The operations a closing review refuses once its last export rewrite
    // ended: those still queued (never the running one) that do not run
    // ahead, in queue order.
    static Queue leftAtClose(const Queue& queue);

    // The note of a word edit still waiting for the labels when the review
    // pauses.
    static std::string waitingNote(const std::string& typed);

    // Whether an operation that finished (not left unreloaded) leaves an undo
    // entry: an undoable kind, neither undone nor overtaken, that saved a
    // batch or a word edit.
    static bool leavesUndoEntry(const Operation& operation) noexcept;

    // The revert actions an undo of these batch keys shows: from the last
    // key to the first, the journal lines of that key (a line's batch id, or
    // its own id without one) still applied, in journal order.
    static std::vector<SpeakerEditAction> reverts(const std::vector<std::string>& batches,
                                                  const std::vector<SpeakerEdit>& journal,
                                                  const std::set<std::string>& applied);
};

}  // namespace auren
