/*
 * Decides what a requested split means and carries it out. resolveSplit gathers the session's
 * state and passes the choice to the static splitResolution, which works only from its arguments;
 * applySplit then either records a row break at once or starts splitSaved as a task. A failed save
 * of a split that came from the word field goes through restoreSplitField, which rereads the
 * session and tries to reopen the field with its text. The tasks hold the window weakly, lock it
 * again after waiting, and compare the word editor's count of opened fields to notice that the
 * user has moved on. splitTurn reaches the same applySplit through a sheet.
 */
#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_map>
#include <utility>

#include "AurenApp/Review/Split/SplitSheet.hpp"
#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewJoins.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"

namespace auren {

namespace {

std::span<const ReviewWordMove> reviewSplitsMovesSince(const std::vector<ReviewWordMove>& moves, std::int64_t seen) {
    // `seen` counts the moves already known, so the rest starts at that index. With five moves, a
    // `seen` of 3 leaves the last two, 9 leaves none and -1 leaves all five. The clamp keeps
    // subspan within its precondition. The span points into `moves`, so callers keep that vector
    // in a local of their own.
    const auto since = static_cast<std::size_t>(std::clamp<std::int64_t>(seen, 0, static_cast<std::int64_t>(moves.size())));
    return std::span<const ReviewWordMove>(moves).subspan(since);
}

// The first row holding the turn, and the turn's place in it.
std::optional<std::pair<const ReviewParagraph*, std::size_t>> reviewSplitsRowOf(
    const std::vector<ReviewParagraph>& paragraphs, const std::string& turnID) {
    // The returned pointer refers to an element of the caller's vector and holds only as long as
    // that vector is unchanged.
    for (const ReviewParagraph& paragraph : paragraphs) {
        for (std::size_t k = 0; k < paragraph.turns.size(); ++k) {
            if (paragraph.turns[k].id == turnID) return std::make_pair(&paragraph, k);
        }
    }
    return std::nullopt;
}

}  // namespace

ReviewSplitResolution ReviewJoins::resolveSplit(const ReviewSplitRequest& request) const {
    ReviewSession& review = *window_.review();
    const ReviewEditability editability = review.editability();
    // The refusal text falls back in order: the pause reason, then the problem of the last reload,
    // then the general message.
    if (!editability.isEditable()) {
        return ReviewSplitResolution::refused(
            editability.pauseReason().value_or(review.state().reloadProblem.value_or(notEditableMessage)));
    }
    // Checked before the place is looked up, so a choice made under another speaker run is refused
    // with its own message. A request without a run ID skips this check.
    if (request.seen.runID && !runHolds(review, request.seen.runID)) {
        return ReviewSplitResolution::refused(splitRelabelledMessage);
    }
    std::optional<ReviewSplitPlace> place;
    // A lookup that throws becomes a refusal with the error's text, so the caller gets a
    // resolution either way.
    try {
        place = review.shown().splitPlace(request.word, request.after, request.turnID, request.seen);
    } catch (...) {
        return ReviewSplitResolution::refused(errorDescription(std::current_exception()));
    }
    // Without a turn list there are no rows: a split at a turn's start or end is then refused,
    // while one inside a turn can still go through.
    const std::vector<ReviewParagraph> shown =
        shared_.turnList ? shared_.turnList->paragraphs() : std::vector<ReviewParagraph>{};
    return splitResolution(place, shown, [&review](const std::string& turnID, const WordRef& word) {
        return review.speakerEdits().splitRefusal(turnID, word);
    });
}

ReviewSplitResolution ReviewJoins::splitResolution(
    const std::optional<ReviewSplitPlace>& place, const std::vector<ReviewParagraph>& paragraphs,
    const std::function<std::optional<std::string>(const std::string&, const WordRef&)>& refusal) {
    namespace Cases = ReviewParagraphSplitCases;
    if (!place) return ReviewSplitResolution::refused(notShownMessage);
    // Only a place inside a turn changes the speaker turns, so only here is `refusal` asked. An
    // empty function means nothing objects.
    if (const auto* inside = std::get_if<ReviewSplitPlace::Inside>(&place->value)) {
        if (refusal) {
            if (std::optional<std::string> refused = refusal(inside->turnID, inside->word)) {
                return ReviewSplitResolution::refused(std::move(*refused));
            }
        }
        return ReviewSplitResolution::split(Cases::SplitTurn{inside->turnID, inside->word});
    }
    if (const auto* start = std::get_if<ReviewSplitPlace::TurnStart>(&place->value)) {
        const auto row = reviewSplitsRowOf(paragraphs, start->turnID);
        // A break is only new if the turn is not already first in its row. In a row of turns A, B,
        // C the start of B gives a break before B, while the start of A is refused.
        if (!row || row->second == 0) return ReviewSplitResolution::refused(startsHereMessage);
        return ReviewSplitResolution::split(Cases::BreakBefore{start->turnID});
    }
    const auto& end = std::get<ReviewSplitPlace::TurnEnd>(place->value);
    const auto row = reviewSplitsRowOf(paragraphs, end.turnID);
    // The end of a turn is the start of the next one in the row. With A, B, C the end of B becomes
    // a break before C, and the end of C is refused because the row ends there already.
    if (!row || row->second + 1 >= row->first->turns.size()) return ReviewSplitResolution::refused(endsHereMessage);
    return ReviewSplitResolution::split(Cases::BreakBefore{row->first->turns[row->second + 1].id});
}

void ReviewJoins::applySplit(const ReviewParagraphSplit& split, const ReviewRevision& seen, bool focus,
                             const std::optional<SplitField>& field) {
    ReviewWindow& w = window_;
    const std::shared_ptr<ReviewSession> review = w.review();
    if (const auto* breaking = std::get_if<ReviewParagraphSplitCases::BreakBefore>(&split)) {
        const std::optional<SpeakerProjection>& projection = review->state().projection;
        if (!projection || !shared_.turnList) return;
        const auto turn = std::find_if(projection->turns.begin(), projection->turns.end(),
                                       [&](const ProjectedTurn& held) { return held.id == breaking->turnID; });
        // A turn that has left the projection since the choice was made ends the split quietly,
        // before any message is cleared.
        if (turn == projection->turns.end()) return;
        // The turn and run ID are copied because `projection` and `turn` refer into the session's
        // state, and the steps below refresh the window before they use them again.
        const ProjectedTurn before = *turn;
        const std::string runID = projection->runID;
        shared_.problem.reset();
        shared_.notice.reset();
        shared_.offeredTerm.reset();
        w.refreshFooter();
        shared_.paragraphBreaks.insert(before, runID);
        w.refresh();
        // Tested a second time because a refresh ran since the first test.
        if (!shared_.turnList) return;
        shared_.turnList->select({before.id}, true);
        if (!focus) return;
        const std::vector<ReviewWord> words = review->shown().words(before.id);
        // The pop-up is found by the row's first word, so a turn without words is selected but
        // opens none.
        if (!words.empty()) focusSpeaker(words.front().ref, before.id, std::nullopt);
        return;
    }
    const auto& inside = std::get<ReviewParagraphSplitCases::SplitTurn>(split);
    // The count of opened fields is taken before the task starts. A different count later means
    // another field was opened while the split was being saved, and the focus is then left alone.
    SplitRun run{
        .split = inside,
        .seen = seen,
        .focus = focus,
        .field = field,
        .fieldsOpened = shared_.turnList ? shared_.turnList->wordEditor().fieldsOpened() : 0,
    };
    // The task gets a weak reference, so a save in progress does not keep the window alive.
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    w.perform([weak, run = std::move(run)](std::shared_ptr<ReviewSession> session) {
        return splitSaved(weak, std::move(session), run);
    });
}

// The parameters are taken by value so that they live in the coroutine's own frame across each
// co_await.
Task<void> ReviewJoins::splitSaved(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review,
                                   SplitRun run) {
    // The failure is kept for later because a coroutine cannot co_await inside a catch block, and
    // restoring the word field has to wait for a reread.
    std::exception_ptr failure;
    std::optional<WordRef> first;
    try {
        Task<WordRef> splitting = review->speakerEdits().split(run.split.turnID, run.split.at, run.seen);
        first = co_await std::move(splitting);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto unchangedField = [&run](const ReviewWindow& self) {
        return self.turnList() && self.turnList()->wordEditor().fieldsOpened() == run.fieldsOpened;
    };
    if (!failure) {
        const auto self = weak.lock();
        // The split is saved whether or not this holds; the condition only decides whether the new
        // row's pop-up may take the focus.
        if (run.focus && self && unchangedField(*self)) {
            self->refresh();
            self->joins().focusSpeaker(*first, std::nullopt, review->shown().resolvedTurnID(run.split.turnID));
        }
        co_return;
    }
    bool cancelled = false;
    std::optional<AurenError::Kind> kind;
    // Rethrown only to sort the failure. Any other exception leaves `cancelled` false and `kind`
    // empty, and so goes on to the field's restoring.
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const AurenError& error) {
        kind = error.kind();
    } catch (...) {
    }
    // A cancelled split is passed on without reopening the field.
    if (cancelled) std::rethrow_exception(failure);
    {
        // The enclosing braces release this strong reference before the co_await further down, so
        // the wait does not hold the window.
        const auto self = weak.lock();
        if (!self) std::rethrow_exception(failure);
        // The split itself was saved in this case, so the word field is not restored even when
        // `focus` is false; reopening it would offer the same split again.
        if (kind == AurenError::Kind::incomplete) {
            // Saved but not all of it reread: the new turn is shown anyway.
            if (run.focus && unchangedField(*self)) {
                self->refresh();
                const std::vector<ReviewWordMove> moves = review->shown().shownWordMoves();
                // No new word reference came back, so the split's word is followed through the
                // moves made since `seen`. If nothing is left to follow, the original reference is
                // used.
                const ReviewSplitRules::Followed followed =
                    ReviewSplitRules::follow({run.split.at}, reviewSplitsMovesSince(moves, run.seen.moves));
                const WordRef at = followed.refs.empty() ? run.split.at : followed.refs.front();
                self->joins().focusSpeaker(at, std::nullopt, review->shown().resolvedTurnID(run.split.turnID));
            }
            std::rethrow_exception(failure);
        }
    }
    // The failure is rethrown after the restoring as well, so whoever runs the task still learns
    // of it.
    if (run.field) {
        Task<void> restoring = restoreSplitField(weak, *run.field, run.fieldsOpened, errorDescription(failure));
        co_await std::move(restoring);
    }
    std::rethrow_exception(failure);
}

Task<void> ReviewJoins::restoreSplitField(std::weak_ptr<ReviewWindow> weak, SplitField field, int fieldsOpened,
                                          std::string why) {
    std::shared_ptr<ReviewSession> review;
    // The window is locked for this statement only, while `review` keeps the session alive through
    // the reload.
    if (const auto self = weak.lock()) review = self->review();
    if (!review) co_return;
    try {
        Task<void> reloading = review->reload();
        co_await std::move(reloading);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The reread's own problem shows in the footer; the field is still restored.
    }
    const auto self = weak.lock();
    if (!self || !self->turnList()) co_return;
    self->refresh();
    TurnListView* list = self->turnList();
    // The user has moved on if they are typing elsewhere, have opened another field since, or are
    // no longer editing words. Reopening would then take the focus from them.
    if (!list || list->requests().typingElsewhere() || list->wordEditor().fieldsOpened() != fieldsOpened ||
        !list->editingWords()) {
        co_return;
    }
    ReviewJoins& joins = self->joins();
    // A second attempt makes sense only if a search may be hiding the row, so an empty query ends
    // here.
    if (joins.restoreAttempt(field, why) || joins.shared_.query.empty()) co_return;
    joins.shared_.query.clear();
    if (QLineEdit* search = self->searchField()) {
        // The query is already cleared above, so the field is emptied without its change signals
        // starting another search.
        const QSignalBlocker quiet(search);
        search->clear();
    }
    self->refresh();
    joins.restoreAttempt(field, why);
}

bool ReviewJoins::restoreAttempt(const SplitField& field, const std::string& why) {
    ReviewWindow& w = window_;
    if (!shared_.turnList) return false;
    const ReviewSession& review = *w.review();
    // The caret counts QString's UTF-16 units, not the bytes of the UTF-8 string: "né" is three
    // bytes but gives a caret of 2.
    const int caret = field.atEnd ? static_cast<int>(QString::fromStdString(field.field.text).size()) : 0;
    std::optional<std::string> turn;
    if (field.turnID) turn = review.shown().resolvedTurnID(*field.turnID);
    if (shared_.turnList->wordEditor().reopen(TurnWordEditor::Reopening{.words = field.field.words,
                                                                       .typed = field.field.text,
                                                                       .message = why,
                                                                       .seen = field.seen,
                                                                       .caret = caret,
                                                                       .inTurn = turn})) {
        return true;
    }
    // The fallback uses `seen.moves` as an index into the current list of moves, so it is given up
    // when the words' epoch has changed.
    if (field.seen.wordsEpoch != review.shown().revision().wordsEpoch) return false;
    std::optional<ReviewWord> word;
    if (!field.field.words.empty()) word = field.atEnd ? field.field.words.back() : field.field.words.front();
    const std::vector<ReviewWordMove> moves = review.shown().shownWordMoves();
    return reopenAtBoundary(word, field.atEnd, reviewSplitsMovesSince(moves, field.seen.moves), turn, why);
}

void ReviewJoins::splitTurn() {
    ReviewWindow& w = window_;
    if (!shared_.turnList) return;
    const std::vector<ReviewParagraph> selected = shared_.turnList->selectedParagraphs();
    // The sheet splits one row, so no selection or several rows do nothing.
    if (selected.size() != 1) return;
    const ReviewParagraph row = selected.front();
    const ReviewShownTurns shown = w.review()->shown();
    std::vector<ReviewWord> words;
    std::set<std::size_t> turnStarts;
    std::unordered_map<std::string, std::vector<WordRef>> refs;  // by turn ID, as they were when it opened
    for (const ProjectedTurn& turn : row.turns) {
        const std::vector<ReviewWord> held = shown.words(turn.id);
        // Marks the index where a later turn's words begin. Turns of 3, 0 and 2 words give just
        // {3}: the first words need no mark, and a turn without words adds none.
        if (!held.empty() && !words.empty()) turnStarts.insert(words.size());
        std::vector<WordRef>& turnRefs = refs[turn.id];
        for (const ReviewWord& word : held) {
            turnRefs.push_back(word.ref);
            words.push_back(word);
        }
    }
    // A split needs a word on both sides.
    if (words.size() < 2) return;
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    const auto playFrom = [weak](double time) {
        const auto self = weak.lock();
        if (self && self->player().state() == ReviewPlayer::State::ready()) self->playback().playFrom(time);
    };
    const ReviewRevision seen = shown.revision();
    auto* sheet = new SplitSheet({std::move(words), std::move(turnStarts), playFrom}, w.surface().window());
    w.surface().setSheet(sheet);
    // The handler runs after this method has returned, so it holds copies of the row, the word
    // references and the revision. With the sheet as context object, the connection ends with the
    // sheet.
    QObject::connect(sheet, &QDialog::finished, sheet, [weak, sheet, row, refs, seen](int result) {
        // The deletion waits for the event loop, so `splitIndex` can still be read below. It is
        // requested first so that the sheet also goes when the window is gone.
        sheet->deleteLater();
        const auto self = weak.lock();
        if (!self) return;
        self->surface().setSheet(nullptr);
        const std::optional<std::size_t> index = sheet->splitIndex();
        if (result != QDialog::Accepted || !index) return;
        const std::optional<ReviewParagraphSplit> split =
            ReviewParagraphs::split(row, refs, static_cast<std::ptrdiff_t>(*index));
        // The revision is the one from when the sheet opened, matching the references the index
        // was chosen from. No focus and no field means that no pop-up opens and a failure restores
        // nothing.
        if (split) self->joins().applySplit(*split, seen, false, std::nullopt);
    });
    sheet->open();
}

}  // namespace auren
