#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewEnrollRequest.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoEntry.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The decisions behind undoing a saved speaker or people change, apart from
// the review that acts on them: which lines of a batch are still in effect
// and how they are taken back, recognising the undo's own batch, the
// voice-learning requests an undone link takes back, where a failed undo's
// entry goes back, and following the copies restored transcript revisions
// stand in for. Pure functions of their arguments.
struct ReviewUndoRules {
    static constexpr std::string_view noLongerInEffect = "the change to undo is no longer in effect";
    static constexpr std::string_view undoFailed = "an undo failed; the change can be undone again";

    // How one saved batch is taken back on the labels `view` shows.
    struct BatchUndo {
        std::vector<std::string> live;  // the batch's lines still in effect, in journal order
        bool newest = false;            // the editor's undo-last step takes exactly this batch back
        std::vector<std::string> linkedPeople;  // the people its live lines link to, in order
        bool operator==(const BatchUndo&) const = default;
    };
    // The lines of `journal` made on the view's run whose batch key (batch
    // id, else the line's id) is `batchID` and that the view applies.
    static BatchUndo plan(const std::string& batchID, const SpeakerProjection& view,
                          const std::vector<SpeakerEdit>& journal);
    // Whether the lines are the undo's batch: reverts only, of different
    // edits, each one of `live`.
    static bool isRevertOf(const std::vector<SpeakerEdit>& lines, const std::vector<std::string>& live);

    // The requests once the batch no longer asks to learn the people's
    // voices: the batch taken out of each of their requests, a request left
    // with no batch dropped.
    static std::map<std::string, ReviewEnrollRequest> withdrawn(std::map<std::string, ReviewEnrollRequest> requests,
                                                              const std::string& batchID,
                                                              const std::vector<std::string>& people);

    // Whether an undo made under `operationRun` still belongs to the labels
    // of `snapshotRun`: both none, the same run, or a run that kept the
    // turns of the operation's (turnKeepingRuns: run -> the run it kept).
    static bool sameRun(const std::map<std::string, std::string>& turnKeepingRuns,
                        const std::optional<std::string>& snapshotRun, const std::optional<std::string>& operationRun);
    // Where an entry of `order` goes back into the stack: before the first
    // entry of a greater order, at the end when there is none.
    static std::size_t restorePlace(const std::vector<ReviewUndoEntry>& stack, std::int64_t order);

    // The revision that stands for `id` now: restoredCopies followed from
    // `id` to its end, stopping before a revision already passed.
    static std::string standIn(const std::map<std::string, std::string>& restoredCopies, const std::string& id);
};

}  // namespace auren
