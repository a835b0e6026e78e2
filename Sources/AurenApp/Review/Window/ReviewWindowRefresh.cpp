/*
 * Redraws the review's views from the session and the player, and runs the tasks that reread the
 * session, carry out its operations and set the microphone volume. A refresh groups the
 * projection's turns into rows using the user's breaks and joins, narrows them by the search and
 * gives them to the turn list, then updates the sidebar, toolbar, footer and playback bar. Session
 * changes reach it through a scheduled task that folds several into one. Tasks hold the window
 * weakly and look again after a reread whether closing or a pause has begun. Player loads record
 * the audio chunks they were given, which later rereads compare with.
 */
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewJoins.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenAppModel/Review/Speakers/SpeakerSidebarRows.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMute.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

// Static coroutines with by-value parameters: the coroutine frame owns the weak pointer and the
// other arguments. The captures of a lambda coroutine would die with the lambda object, perhaps
// before the task resumes.
struct ReviewWindow::Tasks {
    static Task<void> refreshSoon(std::weak_ptr<ReviewWindow> weak);
    static Task<void> rereadAll(std::weak_ptr<ReviewWindow> weak);
    static Task<void> rereadLabels(std::weak_ptr<ReviewWindow> weak);
    static Task<void> performed(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review,
                                std::function<Task<void>(std::shared_ptr<ReviewSession>)> operation);
    static Task<void> micVolumeSoon(std::weak_ptr<ReviewWindow> weak);
};

void ReviewWindow::refresh() {
    ++refreshes_;
    if (!viewsAlive()) return;
    const ReviewSession::State& state = review_->state();
    const bool ready = player_->state() == ReviewPlayer::State::ready();
    // The volume is computed in a task of its own, so the redraw does not wait for it.
    if (echoMaskFollow_.update(state.snapshot.echoMaskIdentity, ready)) {
        launch(review_->main(), Tasks::micVolumeSoon(weak_from_this()));
    }
    const ReviewEditability editability = review_->editability();
    if (state.projection) {
        // One projection for the whole refresh.
        const SpeakerProjection projection = *state.projection;
        // A higher count means an edit was reverted since the last refresh: going from 2 to 3
        // drops the joins, going from 3 to 2 only lowers the number remembered. This has to
        // precede the grouping below, which reads the joins.
        const auto reverted = static_cast<std::int64_t>(projection.revertedEditIDs.size());
        if (revertsSeen_ < reverted) dropJoins();
        revertsSeen_ = reverted;
        const ReviewShownTurns shown = review_->shown();
        // The two lookups let the stored breaks be judged against the current run: whether turns
        // of another run are kept in it, and which turn an ID now stands for.
        const std::set<std::string> breaks = shared_->paragraphBreaks.active(
            projection.turns, projection.runID,
            [&](const std::string& run) { return shown.keepsTurns(run, projection.runID); },
            [&](const std::string& turnID) { return shown.resolvedTurnID(turnID); });
        const std::vector<ProjectedTurn>& turns =
            state.showsShortInterjections ? projection.shownTurnsWithHidden : projection.shownTurns;
        allParagraphs_ =
            ReviewParagraphs::group(turns, breaks, shared_->paragraphBreaks.joins(), ReviewParagraphs::gapSeconds);
        // The search is applied after grouping, so rows have the same bounds with and without it.
        // A row of turns a, b and c in which only b matches is kept whole.
        std::vector<ReviewParagraph> kept;
        if (shared_->query.empty()) {
            kept = allParagraphs_;
        } else {
            std::unordered_set<std::string> matching;
            for (const ProjectedTurn& turn : shown.turns(shared_->query)) matching.insert(turn.id);
            for (const ReviewParagraph& row : allParagraphs_) {
                for (const ProjectedTurn& turn : row.turns) {
                    if (matching.contains(turn.id)) {
                        kept.push_back(row);
                        // One match is enough; going on would add the same row again for each
                        // further matching turn.
                        break;
                    }
                }
            }
        }
        showRowsOf(kept, shown, editability, projection);
    } else {
        // Without a projection the list gets no rows, and the stored ones are cleared too, so
        // allParagraphs() does not report rows that are no longer shown.
        allParagraphs_.clear();
        shared_->turnList->update(TurnListContent{.editable = editability.isEditable(),
                                                  .wordsEpoch = review_->shown().revision().wordsEpoch});
    }
    const bool playable = player_->state() == ReviewPlayer::State::ready();
    // Done with or without a projection. The second argument tells the sidebar rows whether the
    // player can play now.
    shared_->sidebar->update(speakerSidebarRows(*review_, playable), editability.knownPeople(),
                             editability.isEditable(), review_->suggestions().suggestionCount());
    refreshToolbar();
    refreshFooter();
    // If the player's state differs from the one last shown, this updates the sidebar and the
    // footer a second time.
    refreshPlayback();
}

void ReviewWindow::showRowsOf(const std::vector<ReviewParagraph>& rows, const ReviewShownTurns& shown,
                              const ReviewEditability& editability, const SpeakerProjection& projection) {
    const ReviewSession::State& state = review_->state();
    std::unordered_map<std::string, MeetingTurnHint> hints;
    // Without profiles the hints stay empty, even if the session's state still has some.
    if (state.profiles) hints.insert(state.voiceMatches.turnHints.begin(), state.voiceMatches.turnHints.end());
    // The list keeps these and asks them later: they read the session as
    // it is then, and nothing once it is gone.
    const std::weak_ptr<ReviewSession> weak = review_;
    shared_->turnList->update(TurnListContent{
        .paragraphs = rows,
        .speakers = projection.speakers,
        .people = editability.knownPeople(),
        .editable = editability.isEditable(),
        .hints = std::move(hints),
        .text = [weak](const ProjectedTurn& turn) {
            const auto review = weak.lock();
            return review ? review->shown().text(turn) : std::string();
        },
        .words = [weak](const ProjectedTurn& turn) {
            const auto review = weak.lock();
            return review ? review->shown().words(turn) : std::vector<ReviewWord>();
        },
        .resolve = [weak](const std::string& turnID) {
            const auto review = weak.lock();
            // Falls back to the ID it was given, not to an empty value as the two lookups above
            // do, so the caller still has a key to work with.
            return review ? review->shown().resolvedTurnID(turnID) : turnID;
        },
        .wordMoves = shown.shownWordMoves(),
        .wordsEpoch = shown.revision().wordsEpoch,
        .runID = shown.revision().runID});
}

// Five changes before the task runs cause one refresh: the first sets the flag and launches, the
// other four return here.
void ReviewWindow::scheduleRefresh() {
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    launch(review_->main(), Tasks::refreshSoon(weak_from_this()));
}

Task<void> ReviewWindow::Tasks::refreshSoon(std::weak_ptr<ReviewWindow> weak) {
    const auto self = weak.lock();
    if (!self) co_return;
    // Cleared first: a change made by the refresh schedules another.
    self->refreshScheduled_ = false;
    // `self` keeps the window alive until the redraw is done.
    self->refresh();
}

void ReviewWindow::reloadAll() {
    if (shared_->closeTask) return;
    launch(review_->main(), Tasks::rereadAll(weak_from_this()));
}

Task<void> ReviewWindow::Tasks::rereadAll(std::weak_ptr<ReviewWindow> weak) {
    std::shared_ptr<ReviewSession> review;
    {
        // The strong pointer lives only in this block, so the window can be destroyed during the
        // reread; `review` alone keeps the session alive for it.
        const auto self = weak.lock();
        if (!self || self->shared_->closeTask) co_return;
        review = self->review_;
    }
    Task<void> reread = review->reload();
    co_await std::move(reread);
    const auto self = weak.lock();
    // Closing or a pause may have begun during the await. A pause has invalidated the player, and
    // loading it again here would undo that.
    if (!self || self->shared_->closeTask || review->editability().pauseReason()) co_return;
    self->reloadPlayback();
}

void ReviewWindow::reloadLabels() {
    launch(review_->main(), Tasks::rereadLabels(weak_from_this()));
}

// Loads the player again only when its audio calls for it, so coming back to the window does not
// disturb a player that is still right. Otherwise it brings just the microphone volume up to date.
Task<void> ReviewWindow::Tasks::rereadLabels(std::weak_ptr<ReviewWindow> weak) {
    std::shared_ptr<ReviewSession> review;
    {
        const auto self = weak.lock();
        if (!self || self->shared_->closeTask || self->review_->editability().pauseReason()) co_return;
        review = self->review_;
    }
    Task<void> reread = review->reload();
    co_await std::move(reread);
    const auto self = weak.lock();
    if (!self || self->shared_->closeTask || review->editability().pauseReason()) co_return;
    const SpeakerSessionSnapshot& snapshot = review->state().snapshot;
    const bool audioDeleted = snapshot.audioDeleted;
    const ReviewPlayer::State& playerState = self->player_->state();
    if (playerState.kind() == ReviewPlayer::State::Case::unavailable) {
        // Reloads when the player's reason and the snapshot disagree: it says the audio is deleted
        // but the audio is there, or it gives another reason while the audio is now deleted. When
        // they agree, the chunks below decide.
        if ((playerState.text() == ReviewPlayer::audioDeletedText) != audioDeleted) {
            self->reloadPlayback();
            co_return;
        }
    } else if (audioDeleted) {
        // The player is loaded or loading, but its audio has since been deleted.
        self->reloadPlayback();
        co_return;
    }
    // Compared with the chunks of the last load asked for, whether or not that load succeeded.
    if (snapshot.manifest.chunks != self->loadedChunks_) {
        self->reloadPlayback();
    } else if (audioDeleted || self->player_->hasEngine() || self->player_->isLoading()) {
        // If the audio is deleted, the player already says so and there is nothing to load;
        // refreshMicVolume() then ends at once, because the player is not ready.
        Task<void> volume = self->refreshMicVolume();
        co_await std::move(volume);
    } else {
        // Same chunks, audio present, yet no engine and no load under way: the load is tried
        // again.
        self->reloadPlayback();
    }
}

// Clears what an earlier operation left in the footer first, so an old problem or offer is not
// taken for the result of this one.
void ReviewWindow::perform(std::function<Task<void>(std::shared_ptr<ReviewSession>)> operation) {
    shared_->problem.reset();
    shared_->notice.reset();
    shared_->offeredTerm.reset();
    refreshFooter();
    launch(review_->main(), Tasks::performed(weak_from_this(), review_, std::move(operation)));
}

// `operation` is a parameter and so stays in this frame while the task it made runs; a lambda
// coroutine that uses its captures depends on that. The window is not kept alive by the operation.
Task<void> ReviewWindow::Tasks::performed(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review,
                                   std::function<Task<void>(std::shared_ptr<ReviewSession>)> operation) {
    std::exception_ptr failure;
    try {
        Task<void> running = operation(review);
        co_await std::move(running);
    } catch (const CancellationError&) {
        // A cancellation is no failure: the footer and the pending joins stay as they are.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Locked only after the operation has ended. If the window has gone by then, the failure is
    // shown nowhere.
    const auto self = weak.lock();
    if (!self) co_return;
    self->shared_->problem = errorDescription(failure);
    self->refreshFooter();
    // Asked before dropJoins() clears them; without pending joins the rows are unchanged and the
    // footer alone is redrawn.
    const bool joined = !self->shared_->paragraphBreaks.joins().empty();
    self->dropJoins();
    if (joined) self->refresh();
}

// Leaves the redraw to its callers. refresh() calls this before it updates revertsSeen_, so a
// refresh from here would call back without end.
void ReviewWindow::dropJoins() {
    // A reassignment still in flight skips its last steps, and its closed
    // word field no longer holds keys back.
    joins_->joinsDropped();
    if (surface_) surface_->ownedWindow().fieldClosedForJoin.reset();
    shared_->paragraphBreaks.clearJoins();
}

void ReviewWindow::reloadPlayback() {
    const SpeakerSessionSnapshot& snapshot = review_->state().snapshot;
    // Noted before the load and whatever comes of it, so rereadLabels() measures against the audio
    // last asked for.
    loadedChunks_ = snapshot.manifest.chunks;
    ++playbackLoads_;
    player_->load(review_->state().session, snapshot.manifest, snapshot.audioDeleted);
}

void ReviewWindow::refreshPlayback() {
    if (!shared_->playButton || !shared_->timeLabel || !shared_->scrubber) return;
    playback().refreshBar();
    const ReviewPlayer::State& state = player_->state();
    // The bar is redrawn on each call; what follows runs only when the player's state has changed,
    // so progress within one state stays cheap.
    if (!shownPlayerState_.update(state)) return;
    if (state == ReviewPlayer::State::ready()) {
        echoMaskFollow_.playerBecameReady(review_->state().snapshot.echoMaskIdentity);
        // Needed at this point because refreshMicVolume() does nothing in any other state, so an
        // earlier request may have come to nothing.
        launch(review_->main(), Tasks::micVolumeSoon(weak_from_this()));
    }
    if (viewsAlive()) {
        const ReviewEditability editability = review_->editability();
        // The rows depend on whether the player is ready, so a state change has to reach the
        // sidebar without a full refresh.
        shared_->sidebar->update(speakerSidebarRows(*review_, state == ReviewPlayer::State::ready()),
                                 editability.knownPeople(), editability.isEditable(),
                                 review_->suggestions().suggestionCount());
    }
    refreshFooter();
}

// Holds the window until the volume is applied or given up.
Task<void> ReviewWindow::Tasks::micVolumeSoon(std::weak_ptr<ReviewWindow> weak) {
    const auto self = weak.lock();
    if (!self) co_return;
    Task<void> volume = self->refreshMicVolume();
    co_await std::move(volume);
}

// Copies what it needs before the await: the worker thread gets its own values, and after the
// await only the local `player` is used, never `this`.
Task<void> ReviewWindow::refreshMicVolume() {
    const std::shared_ptr<ReviewPlayer> player = player_;
    if (player->state() != ReviewPlayer::State::ready() || !player->systemPlaced()) co_return;
    const std::filesystem::path session = review_->state().session;
    const SessionManifest manifest = review_->state().snapshot.manifest;
    const double duration = player->duration();
    const std::vector<SessionAudioComposition::Range> placed = *player->systemPlaced();
    const std::reference_wrapper<const SystemEnv> env = review_->state().env;
    // Marks this request as the newest. If one request holds 7 and another raises it to 8 while
    // the first is computing, the first finds 8 on its return and stops, so a late older plan
    // cannot replace a newer one.
    const std::uint64_t generation = player->raiseMicRefreshGeneration();
    Task<std::optional<ReviewMicVolume>> computed =
        offload([session, manifest, duration, placed, env](std::stop_token) {
            std::vector<ReviewEchoMute::Range> ranges;
            for (const auto& range : placed) ranges.emplace_back(range.first, range.second);
            return ReviewEchoMute::micVolume(session, manifest, duration, ranges, env.get());
        });
    std::optional<ReviewMicVolume> plan = co_await std::move(computed);
    // The engine is checked again too, since the player may have been invalidated during the
    // computation.
    if (player->micRefreshGeneration() != generation || !player->hasEngine()) co_return;
    // An empty plan is passed on as well, not skipped, so the player hears of that result too.
    player->setMicVolume(std::move(plan));
}

void ReviewWindow::refreshToolbar() {
    bars().refreshToolbar();
}

void ReviewWindow::refreshFooter() {
    bars().refreshFooter();
}

}  // namespace auren
