#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoEntry.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

// The decisions behind saving a word edit of the review, apart from the
// review that acts on them: whether a queued edit still lands on the words
// the user saw once the word changes saved since are taken into account,
// what a saved edit hands the window, and which queued splits a word change
// leaves cutting at the wrong word. Pure functions of their arguments.
struct ReviewWordSaveRules {
    static constexpr std::string_view deletedWordsChanged =
        "Those deleted words changed meanwhile; reload and try again.";
    static constexpr std::string_view editWithoutLabels = "The speaker labels cannot be kept on the edited words.";
    static constexpr std::string_view undoWithoutLabels =
        "The speaker labels cannot be kept on the words as they were.";
    static constexpr std::string_view transcriptChangedSince =
        "The transcript changed after that edit, so it cannot be undone.";
    static constexpr std::string_view splitAgain = "The words of that turn changed; split it again.";

    // "Those words changed while the edit waited to be saved; edit them
    // again", the aside quoting the cleaned typed text (nothing when only
    // white space was typed), and a full stop.
    static std::string waitedTooLong(std::string_view typed);

    // The moves after the first `seen` of `moves` that changed the segment,
    // in order.
    static std::vector<ReviewWordMove> laterMoves(std::span<const ReviewWordMove> moves, std::int64_t seen,
                                                  const std::string& segmentID);

    // The text of each word of the range as the segment shows it, one entry
    // per index: absent for an index outside the segment's effective words
    // or a word with an empty stretch of text.
    static std::vector<std::optional<std::string>> shownWords(const TranscriptSegment& segment, HalfOpenRange range);

    // A queued edit carried into the words of now, or why it was refused.
    struct Carried {
        std::optional<TranscriptWordEdit::Request> request;  // none: refused
        std::string refusal;
        bool operator==(const Carried&) const = default;
    };
    // The edit `asked`, queued on the segment `queued`, in the words of now:
    // `current` the segment as the review holds it now (null when it has no
    // such segment), `later` the moves of that segment saved since the edit
    // was queued (laterMoves). A restore is refused (deletedWordsChanged)
    // after any such move or when the segment is gone or no longer the
    // queued one. An edit with no later move must find the queued segment
    // unchanged; with later moves its first and last word are carried
    // through them and it must not have lost either, nor changed its number
    // of words, and the carried words must show as the queued ones did.
    // Those refusals are waitedTooLong quoting what was typed.
    static Carried carried(const TranscriptWordEdit::Request& asked, const TranscriptSegment& queued,
                           const TranscriptSegment* current, std::span<const ReviewWordMove> later);

    // What the window learns of a saved edit: heard, meant, deletion and the
    // neighbouring words of the publication, the typed text cleaned, and the
    // heard text that goes with it when the words moved just as the labels
    // did and no deleted words are held.
    static ReviewWordEdit savedEdit(const SessionWordEdit::Outcome& published, std::string_view typed);

    // The operations of the queue, in order, that a word change of the
    // segment leaves splitting at the wrong word: still queued (not running)
    // speaker edits with a turn split at a word of the segment.
    static std::vector<std::shared_ptr<ReviewOperation>> movedSplits(
        const std::vector<std::shared_ptr<ReviewOperation>>& queue, const std::string& segmentID);

    // The undo stack without the entries of word edits, the others in order.
    static std::vector<ReviewUndoEntry> withoutWordEdits(std::vector<ReviewUndoEntry> stack);
};

}  // namespace auren
