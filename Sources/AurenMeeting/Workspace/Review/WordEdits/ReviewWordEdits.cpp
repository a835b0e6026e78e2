// The word edits of a review: words typed over, a fix reverted, each checked
// against what the window showed and carried through the word changes saved
// since, then queued for the engine to save.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {
namespace {

// The sentence comes without its full stop: the aside quoting the typed text goes between the
// sentence and the stop added here.
AurenError typedRefusal(std::string sentence, const std::string& typed) {
    return AurenError::invalidInput(std::move(sentence) + TranscriptWordEdit::typedAside(typed) + ".");
}

// The words still read as the window showed them: one shown text per word,
// each equal to the text of the word's stretch of the segment.
bool wordEditReadsAsShown(const TranscriptSegment& segment, const std::vector<WordRef>& refs,
                          const std::vector<std::string>& expected) {
    if (expected.size() != refs.size()) return false;
    const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(segment);
    const std::u16string units = UTF16::units(segment.text);
    for (std::size_t index = 0; index < refs.size(); ++index) {
        const std::int64_t word = refs[index].word;
        // Checked before the index is used: the segment may have fewer words now than when the
        // window showed it.
        if (word < 0 || word >= static_cast<std::int64_t>(effective.size())) return false;
        // The stretch counts UTF-16 units, not bytes, so it is cut from the converted text and
        // decoded again before the comparison.
        const HalfOpenRange stretch = TranscriptWordEdit::extent({word, word + 1}, effective, units);
        // A word with no text of its own counts as changed, even if the expected text is empty
        // too.
        if (stretch.isEmpty()) return false;
        const std::string shown =
            UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(stretch.lowerBound),
                                                             static_cast<std::size_t>(stretch.count())));
        if (shown != expected[index]) return false;
    }
    return true;
}

}  // namespace

// Runs from the checks to the queueing without suspending, so the state checked is the state the
// request is built on. The references below point into `ask`, which is held by value and lives
// until the return.
std::shared_ptr<ReviewOperation> ReviewWordEdits::queuedWordEdit(WordEditAsk ask) {
    session_.requireMainThread();
    const std::vector<WordRef>& refs = ask.words;
    const std::string& text = ask.text;
    const std::optional<ReviewRevision>& seen = ask.seen;
    const std::optional<std::vector<std::string>>& expecting = ask.expecting;
    const bool whileUnread = ask.whileUnread;
    const bool verbatim = ask.verbatim;
    session_.editability().requireEditable(whileUnread);
    // Comes before any move is followed: with another epoch the edit is refused outright and not
    // carried.
    if (seen && seen->wordsEpoch != session_.editQueue().wordsEpoch()) {
        throw typedRefusal("The words were changed elsewhere while you edited them; edit them again", text);
    }
    if (session_.state().snapshot.transcriptChanged) throw ReviewEditability::labelAgainFirst;
    if (!session_.state().snapshot.journal.isComplete()) throw ReviewEditability::speakerChangesUnreadable;
    if (!session_.editability().baseReadable()) throw ReviewEditability::baseUnreadable;

    // Without `seen` the words are taken as already current, and neither the epoch nor the moves
    // are looked at.
    std::vector<WordRef> mapped = refs;
    if (seen) {
        ReviewSplitRules::Followed followed =
            ReviewSplitRules::sinceSeen(std::move(mapped), seen->moves,
                                        {session_.editQueue().wordMoves(), session_.editQueue().movesRead(), session_.editQueue().wordsEpoch()});
        if (followed.replaced) {
            throw typedRefusal("Those words changed while you edited them; edit them again", text);
        }
        mapped = std::move(followed.refs);
    }
    // Placed after the refusals, so an edit without words still throws when the review cannot be
    // edited; otherwise the caller gets a null operation and must check for it.
    if (mapped.empty()) return nullptr;

    ReviewShownTurns::SeenCheck shownAsSeen;
    if (expecting) {
        // Compares the carried words, not those first asked for, since their indexes may have
        // shifted. It throws to keep the edit from being queued, and it captures locals by
        // reference, so it must not be kept beyond this call.
        shownAsSeen = [&](const TranscriptSegment& segment) {
            if (!wordEditReadsAsShown(segment, mapped, *expecting)) {
                throw typedRefusal("Those words were changed elsewhere while you edited them; edit them again",
                                      text);
            }
        };
    }
    ReviewShownTurns::WordEditTarget target = session_.shown().wordEditRequest(mapped, text, verbatim, shownAsSeen);
    std::shared_ptr<Operation> operation =
        session_.queued(Operation::EditWords{std::move(target.request), std::move(target.segment)});
    // The words were carried up to this point above, so the operation is marked with the moves
    // read by now. An older mark would count moves the request already includes as still to come.
    operation->movesSeen = session_.editQueue().movesRead();
    return operation;
}

// Refusals are thrown from this call, while errors of the save come out of the waiter. The edit is
// queued once this returns a waiter, whether or not the waiter is ever called.
std::optional<ReviewWordEdits::WordEditWaiter> ReviewWordEdits::queueWordEdit(WordEditAsk ask,
                                                                             WordEditCommitted committed) {
    std::shared_ptr<Operation> operation = queuedWordEdit(std::move(ask));
    if (!operation) return std::nullopt;
    return ReviewWordEditWait::waiter(std::move(operation), std::move(committed));
}

Task<std::optional<ReviewWordEdit>> ReviewWordEdits::editWords(WordEditAsk ask, WordEditCommitted committed) {
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    std::optional<WordEditWaiter> waiter = queueWordEdit(std::move(ask), std::move(committed));
    if (!waiter) co_return std::nullopt;
    co_return co_await (*waiter)();
}

// Looks for the fixes covering the word and picks one of two routes: a review edit goes back
// through queuedWordEdit, an automatic fix becomes its own operation. Both are then awaited the
// same way.
Task<void> ReviewWordEdits::revertWordFix(WordRef ref) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    session_.editability().requireEditable();
    if (std::optional<std::string> blocked = session_.editability().wordEditingBlocked()) {
        throw AurenError::invalidInput(std::move(*blocked));
    }
    if (std::optional<std::string> refused = session_.wordRefusals().revertRefusal(ref)) {
        throw AurenError::invalidInput(std::move(*refused));
    }

    std::optional<TranscriptWordFix> reviewEdit;
    std::optional<TranscriptWordFix> automatic;
    // A segment that is not known, or has no fixes, leaves both candidates empty and ends in the
    // refusal further down.
    const auto segment = session_.state().segments.find(ref.segmentID);
    if (segment != session_.state().segments.end() && segment->second.fixes) {
        for (const TranscriptWordFix& fix : *segment->second.fixes) {
            // The end is exclusive: a fix 3..<5 holds words 3 and 4, not 5.
            const bool holds = fix.first <= ref.word && ref.word < fix.end;
            if (!holds) continue;
            // The first match of each kind is kept and the loop runs on, so a review edit is found
            // even when an automatic fix over the same word is listed before it.
            if (!reviewEdit && fix.kind == TranscriptWordFixKind::reviewEdit) reviewEdit = fix;
            const bool isAutomatic =
                fix.kind == TranscriptWordFixKind::correction || fix.kind == TranscriptWordFixKind::term;
            if (!automatic && isAutomatic) automatic = fix;
        }
    }

    std::shared_ptr<Operation> operation;
    // The review edit wins when both kinds hold the word.
    if (reviewEdit) {
        // Taking a review edit back is a new edit of all its words to what was heard.
        std::vector<WordRef> words;
        // Covers the whole edit, not just the word asked for: with an edit over 3..<5, a revert at
        // word 4 replaces words 3 and 4 together.
        for (std::int64_t word = reviewEdit->first; word < reviewEdit->end; ++word) {
            words.push_back({ref.segmentID, word});
        }
        // Passes neither `seen` nor `expecting`: the words come from the current state, with no
        // suspension since it was read, so there is nothing to carry or compare.
        operation = queuedWordEdit({.words = std::move(words), .text = reviewEdit->heard, .verbatim = true});
    } else if (automatic) {
        operation = session_.queued(Operation::RevertWordFix{ref});
        // Marks which moves `ref` already reflects, so that it can be carried through word changes
        // saved while the operation waits in the queue.
        operation->movesSeen = session_.editQueue().movesRead();
    } else {
        // Also reached when the word is held only by a fix of some other kind.
        throw AurenError::invalidInput("That word was not fixed automatically.");
    }
    // The operation is null when the edit covered no words; then nothing was queued and there is
    // nothing to await.
    if (operation) co_await Operation::wait(std::move(operation));
}

}  // namespace auren
