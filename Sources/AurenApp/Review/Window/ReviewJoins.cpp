/*
 * Joins neighbouring paragraphs of a review and puts the user back where they were typing. The
 * turn list first asks resolveJoin what a join would do, then applyJoin marks the joined turns; if
 * the paragraphs had different speakers, a queued reassign follows in reassigned. Both ways end in
 * finishJoin, which refreshes, announces and reopens the word field or selects the row. Labels,
 * words and fields can change between these steps, so the request carries what the user saw, and
 * each step checks it again before acting.
 */
#include "AurenApp/Review/Window/ReviewJoins.hpp"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenApp/Review/Window/ScreenReaderStatus.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"

namespace auren {

namespace {

// The moves after the first `seen` of them.
std::span<const ReviewWordMove> reviewJoinsMovesSince(const std::vector<ReviewWordMove>& moves, std::int64_t seen) {
    // The count is clamped to the list: with 3 moves, a seen of 2 gives the last one, 5 gives none
    // and -1 gives all. The span only views `moves`, so the vector must outlive it.
    const auto since = static_cast<std::size_t>(std::clamp<std::int64_t>(seen, 0, static_cast<std::int64_t>(moves.size())));
    return std::span<const ReviewWordMove>(moves).subspan(since);
}

}  // namespace

// Needs the turn list to exist already. The handlers hold the window weakly: after it is gone,
// questions are answered with a refusal and the other calls do nothing.
void ReviewJoins::wire() {
    ReviewWindow& w = window_;
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    TurnListRequests& requests = shared_.turnList->requests();
    requests.resolveJoin = [weak](const ReviewJoinRequest& request) {
        const auto self = weak.lock();
        if (!self) return ReviewJoinResolution::refused(closingMessage);
        return self->joins().resolveJoin(request);
    };
    requests.resolveSplit = [weak](const ReviewSplitRequest& request) {
        const auto self = weak.lock();
        if (!self) return ReviewSplitResolution::refused(closingMessage);
        return self->joins().resolveSplit(request);
    };
    requests.onJoin = [weak](const ReviewParagraphJoin& join, const ReviewJoinRequest& request) {
        if (const auto self = weak.lock()) self->joins().applyJoin(join, request);
    };
    requests.onSplit = [weak](const ReviewParagraphSplit& split, const ReviewSplitRequest& request) {
        const auto self = weak.lock();
        if (!self) return;
        // The split is judged by the revision shown now except for the words epoch, which stays
        // the one the request saw. That keeps a change of the words since the request visible to
        // applySplit.
        ReviewRevision seen = self->review()->shown().revision();
        seen.wordsEpoch = request.seen.wordsEpoch;
        std::optional<SplitField> field;
        // Set when the split came from an open word field, so that the place in it can be found
        // again.
        if (request.field) field = SplitField{*request.field, request.seen, request.after, request.turnID};
        self->joins().applySplit(split, seen, true, field);
    };
    const auto refused = [weak](const std::string& message) {
        const auto self = weak.lock();
        if (!self) return;
        self->setProblem(message);
        self->refreshFooter();
    };
    requests.onJoinRefused = refused;
    requests.onSplitRefused = refused;
    if (shared_.splitButton) {
        QObject::connect(shared_.splitButton, &QPushButton::clicked, shared_.splitButton, [weak] {
            if (const auto self = weak.lock()) self->joins().splitTurn();
        });
    }
}

// Whether turns seen under `seenRun` can still be addressed. No seen run counts as the current
// one; a different run holds when the shown state says it keeps the turns from that run to this
// one. Without a projection nothing holds, so after a true result the projection may be
// dereferenced.
bool ReviewJoins::runHolds(const ReviewSession& review, const std::optional<std::string>& seenRun) {
    const std::optional<SpeakerProjection>& projection = review.state().projection;
    if (!projection) return false;
    const std::string& current = projection->runID;
    const std::string run = seenRun.value_or(current);
    return run == current || review.shown().keepsTurns(run, current);
}

ReviewJoinResolution ReviewJoins::resolveJoin(const ReviewJoinRequest& request) const {
    const ReviewSession& review = *window_.review();
    const ReviewEditability editability = review.editability();
    if (!editability.isEditable()) {
        // The most specific reason wins: the pause, then the reload problem, then the general
        // message.
        return ReviewJoinResolution::refused(
            editability.pauseReason().value_or(review.state().reloadProblem.value_or(notEditableMessage)));
    }
    // A request without a run skips this check, whereas applyJoin checks in every case and so also
    // refuses when there is no projection.
    if (request.seen.runID && !runHolds(review, request.seen.runID)) {
        return ReviewJoinResolution::refused(joinRelabelledMessage);
    }
    // The row may have been drawn before an edit changed its turn's ID, so the ID is resolved to
    // the present one before the lookup.
    return joinResolution(review.shown().resolvedTurnID(request.paragraphID), request.forward,
                          window_.allParagraphs());
}

// The later paragraph is the first argument to join in both directions. With rows P, Q and R,
// joining from Q backward gives join(Q, P), forward join(R, Q). At the outer ends the answer is
// "nothing" with a message; a missing row is a refusal.
ReviewJoinResolution ReviewJoins::joinResolution(const std::string& paragraphID, bool forward,
                                                 const std::vector<ReviewParagraph>& paragraphs) {
    const auto found = std::find_if(paragraphs.begin(), paragraphs.end(),
                                    [&](const ReviewParagraph& paragraph) { return paragraph.id() == paragraphID; });
    if (found == paragraphs.end()) return ReviewJoinResolution::refused(rowGoneMessage);
    const auto row = static_cast<std::size_t>(found - paragraphs.begin());
    if (!forward) {
        if (row == 0) return ReviewJoinResolution::nothing(firstTurnMessage);
        return ReviewJoinResolution::join(ReviewParagraphs::join(paragraphs[row], paragraphs[row - 1]));
    }
    if (row + 1 == paragraphs.size()) return ReviewJoinResolution::nothing(lastTurnMessage);
    return ReviewJoinResolution::join(ReviewParagraphs::join(paragraphs[row + 1], paragraphs[row]));
}

void ReviewJoins::applyJoin(const ReviewParagraphJoin& join, const ReviewJoinRequest& request) {
    ReviewWindow& w = window_;
    const std::shared_ptr<ReviewSession> review = w.review();
    // Checked again because the labels may have been replaced since resolveJoin answered. It also
    // guarantees the projection read just below.
    if (!runHolds(*review, request.seen.runID)) {
        shared_.problem = joinRelabelledMessage;
        w.refreshFooter();
        return;
    }
    const SpeakerProjection& projection = *review->state().projection;
    std::vector<ProjectedTurn> marked;
    for (const std::string& id : join.turnIDs) {
        const auto turn = std::find_if(projection.turns.begin(), projection.turns.end(),
                                       [&](const ProjectedTurn& held) { return held.id == id; });
        if (turn != projection.turns.end()) marked.push_back(*turn);
    }
    // IDs no longer in the projection were dropped. If none is left the join ends here, before the
    // older messages are cleared.
    if (marked.empty() || !shared_.turnList) return;
    shared_.problem.reset();
    shared_.notice.reset();
    shared_.offeredTerm.reset();
    w.refreshFooter();
    // The joins are recorded under the run whose turns they name, before any speaker is
    // reassigned.
    for (const ProjectedTurn& turn : marked) shared_.paragraphBreaks.join(turn, projection.runID);
    const std::string message = join.reassign.empty() ? joinedMessage : joinedAcrossMessage;
    // Taken before the refresh and the queued work, so finishJoin can tell whether another field
    // was opened meanwhile.
    const int fieldCount = shared_.turnList->wordEditor().fieldsOpened();
    // With one speaker on both sides nothing needs saving through the session, so the join
    // finishes at once.
    if (join.reassign.empty()) {
        finishJoin(join, request, message, fieldCount);
        return;
    }
    ReviewKeyWindow& keys = w.surface().ownedWindow();
    std::optional<int> number;
    // A join from a field gets its own number, held by the key window until that join ends. If
    // join 2 starts while 1 runs, the held number becomes 2; the end of 1 finds 2 and leaves it
    // alone.
    if (request.fromField) {
        ++keys.joins;
        keys.fieldClosedForJoin = keys.joins;
        number = keys.joins;
    }
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    keys.fieldClosedWhile = [weak] {
        const auto self = weak.lock();
        return self && self->turnList() && self->turnList()->editingWords();
    };
    w.refresh();
    // Everything the end of the join needs is copied here, as the reassign runs later.
    // joinsCleared records the present count, so a clearing in between shows as a difference; a
    // join without a speaker ID is assigned to unknown.
    JoinRun run{
        .join = join,
        .request = request,
        .message = message,
        .fieldCount = fieldCount,
        .number = number,
        .joinsCleared = joinsCleared_,
        .target = join.speakerID ? ReviewAssignTarget::speaker(*join.speakerID) : ReviewAssignTarget::unknown(),
    };
    w.perform([weak, run = std::move(run)](std::shared_ptr<ReviewSession> session) {
        return reassigned(weak, std::move(session), run);
    });
}

Task<void> ReviewJoins::reassigned(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review,
                                   JoinRun run) {
    // Keys come back only from this join's own end: a later field join is
    // never released by an earlier one.
    const auto releaseField = [&run](ReviewWindow& self) {
        ReviewKeyWindow& keys = self.surface().ownedWindow();
        if (run.number && keys.fieldClosedForJoin == run.number) keys.fieldClosedForJoin.reset();
    };
    // Edits queued earlier may have run since applyJoin, so the run is checked once more before
    // the assignment. The field's number is released before the throw, because nothing after it
    // runs.
    if (!runHolds(*review, run.request.seen.runID)) {
        if (const auto self = weak.lock()) releaseField(*self);
        throw AurenError::invalidInput(joinRelabelledMessage);
    }
    // The failure is held until the keys are released, then rethrown so that it reaches the
    // window's perform.
    std::exception_ptr failure;
    try {
        Task<void> assigning = review->speakerEdits().assign(run.join.reassign, run.target);
        co_await std::move(assigning);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = weak.lock();
    if (failure) {
        if (self) releaseField(*self);
        std::rethrow_exception(failure);
    }
    // The assignment is done by now; a window that is gone merely misses the display steps.
    if (!self) co_return;
    // After a clearing or a relabelling the finishing step would act on a join that no longer
    // stands, so it is skipped.
    if (ReviewJoins& joins = self->joins();
        joins.joinsCleared_ == run.joinsCleared && runHolds(*review, run.request.seen.runID)) {
        joins.finishJoin(run.join, run.request, run.message, run.fieldCount);
    }
    // Also when the finishing step was skipped: the keys never stay refused.
    releaseField(*self);
}

void ReviewJoins::finishJoin(const ReviewParagraphJoin& join, const ReviewJoinRequest& request,
                             const std::string& message, int fieldCount) {
    ReviewWindow& w = window_;
    w.refresh();
    announce(message);
    TurnListView* list = shared_.turnList;
    if (!list) return;
    // The focus stays put if the user types elsewhere or has opened another field: a count of 4 at
    // the start and 5 now means one was opened.
    if (list->requests().typingElsewhere() || list->wordEditor().fieldsOpened() != fieldCount) return;
    // Falls through to selecting the row when the field cannot be reopened. The row's ID is
    // resolved anew, since the reassign may have changed the turns.
    if (request.fromField && list->editingWords() && reopenJoinField(request, message)) return;
    list->select({w.review()->shown().resolvedTurnID(join.turnID())}, true);
}

void ReviewJoins::announce(const std::string& message) const {
    const ReviewWindow& w = window_;
    const ReviewWindowServices& services = w.services();
    // The services' own answer and announcer take precedence when set; otherwise the shared screen
    // reader status and the hidden label serve. Without a running screen reader nothing is
    // announced.
    const bool running = services.screenReaderRunning ? services.screenReaderRunning()
                                                      : ScreenReaderStatus::shared().enabled();
    if (!running) return;
    if (shared_.announcement) shared_.announcement->setAccessibleName(QString::fromStdString(message));
    if (services.announce) {
        services.announce(message);
        return;
    }
    if (!shared_.announcement) return;
    // Qt has no announcement event: an alert on the hidden label that
    // carries the text asks the screen reader to read it.
    QAccessibleEvent alert(shared_.announcement, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool ReviewJoins::reopenJoinField(const ReviewJoinRequest& request, const std::string& message) {
    const ReviewSession& review = *window_.review();
    // A new words epoch means the recorded position cannot be followed through the moves, so the
    // caller selects the row instead.
    if (request.seen.wordsEpoch != review.shown().revision().wordsEpoch) return false;
    const std::vector<ReviewWordMove> moves = review.shown().shownWordMoves();
    // Only the word's place matters to splitBoundary, so the text and the other values are
    // placeholders.
    const ReviewWord word(request.word, std::string(), 0, std::nullopt, false);
    std::optional<std::string> turn;
    if (request.turnID) turn = review.shown().resolvedTurnID(*request.turnID);
    return reopenAtBoundary(word, request.forward, reviewJoinsMovesSince(moves, request.seen.moves), turn, message);
}

bool ReviewJoins::reopenAtBoundary(const std::optional<ReviewWord>& word, bool atEnd,
                                   std::span<const ReviewWordMove> moves, const std::optional<std::string>& turnID,
                                   const std::string& message) {
    TurnListView* list = shared_.turnList;
    const std::optional<Boundary> boundary = splitBoundary(word, atEnd, moves);
    if (!list || !boundary) return false;
    TurnListRequests& requests = list->requests();
    // The start of word 5 and the end of word 4 are the same spot between words. If the field
    // cannot open at the start of 5, it is tried at the end of 4 in the same segment; word 0 has
    // no such neighbour.
    if (requests.reopenField(boundary->word, boundary->atEnd, message, turnID)) return true;
    if (boundary->atEnd || boundary->word.word < 1) return false;
    return requests.reopenField(WordRef{boundary->word.segmentID, boundary->word.word - 1}, true, message, turnID);
}

// Follows a place between words through the moves made since it was seen. Each move starts from
// the result of the one before, so they must come in order. If words 6 to 8 become two words at 6
// and 7, a place at the end of word 7 goes to the end of 7, and one at its start goes to the start
// of 6.
std::optional<ReviewJoins::Boundary> ReviewJoins::splitBoundary(const std::optional<ReviewWord>& word, bool atEnd,
                                                                std::span<const ReviewWordMove> moves) {
    if (!word) return std::nullopt;
    Boundary boundary{word->ref, atEnd};
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const ReviewWordMove& move = moves[i];
        const bool inside = move.segmentID == boundary.word.segmentID && move.replaced.contains(boundary.word.word);
        if (!inside) {
            boundary.word = move.map(boundary.word).ref;
        } else if (move.replacement.isEmpty()) {
            // The words were deleted: where they were, at its start.
            boundary.word.word = move.replacement.lowerBound;
            boundary.atEnd = false;
            if (i + 1 == moves.size()) return boundary;
        } else {
            boundary.word.word = boundary.atEnd ? move.replacement.upperBound - 1 : move.replacement.lowerBound;
        }
    }
    return boundary;
}

bool ReviewJoins::focusSpeaker(const WordRef& startingAt, const std::optional<std::string>& turnID,
                               const std::optional<std::string>& splitOf) {
    ReviewWindow& w = window_;
    // Never while the user types in a field: not even the search is cleared.
    if (!shared_.turnList || shared_.turnList->requests().typingElsewhere()) return false;
    // Tried with the search in place first, so a successful focus leaves the user's search as it
    // is.
    if (shared_.turnList->requests().focusSpeaker(startingAt, turnID, splitOf)) return true;
    // Without a search there is nothing to clear, and a second try would meet the same list.
    if (shared_.query.empty()) return false;
    shared_.query.clear();
    if (shared_.searchField) {
        // Signals are blocked so that clearing the field does not set off its handlers; the
        // refresh below applies the emptied query.
        const QSignalBlocker quiet(shared_.searchField);
        shared_.searchField->clear();
    }
    w.refresh();
    // The list is tested again, as the refresh ran in between.
    return shared_.turnList && shared_.turnList->requests().focusSpeaker(startingAt, turnID, splitOf);
}

}  // namespace auren
