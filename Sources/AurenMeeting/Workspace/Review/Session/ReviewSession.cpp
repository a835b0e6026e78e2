// ReviewSession's state: making it, the window's views and setters, and the
// one queueing step of its edit queue.

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Voices/CachedVoiceSampleExtractor.hpp"

namespace auren {

// Members are built in the order the header declares them, not the order of this list, so state_,
// editQueue_ and hooks_ exist before the parts given *this. The parts get a session still under
// construction: shared_from_this cannot work yet, and the state fields that make fills in are
// still at their defaults. thread_ records the constructing thread, which is the one every later
// check compares against.
ReviewSession::ReviewSession(const Services& services, std::optional<WordChecks> checks)
    : main_(services.main),
      engine_(services.engine),
      thread_(std::this_thread::get_id()),
      state_{.env = services.env},
      hooks_(services.hooks),
      wordCheckReads_(services.wordChecksReader ? services.wordChecksReader : WordChecks::reader(services.env),
                      std::move(checks)),
      sampleSync_(*this, services.timer, services.sampleDelay, services.pendingVoices),
      voiceAnalyser_(*this),
      wordEdits_(*this),
      saves_(*this),
      speakerEdits_(*this),
      relabelling_(*this),
      labelRereads_(*this),
      exportFiles_(*this),
      wordCheckRefresh_(*this) {}

// Construction copies what it needs out of services; only then are the remaining fields moved into
// the state. Keep that order: a service moved out earlier would reach the constructor empty.
std::shared_ptr<ReviewSession> ReviewSession::make(Services services, Loaded loaded,
                                                   std::optional<WordChecks> checks) {
    // The constructor is private, so std::make_shared cannot reach it. Handing the new object
    // straight to a shared_ptr also sets up shared_from_this, which queued relies on.
    std::shared_ptr<ReviewSession> made(new ReviewSession(services, std::move(checks)));
    State& state = made->state_;
    state.session = std::move(services.session);
    state.profiles = std::move(services.profiles);
    state.maintenance = std::move(services.maintenance);
    state.baseExtractor = std::move(services.baseExtractor);
    state.voiceCache = std::make_shared<MeetingVoiceCache>();
    // Without a base extractor, state.extractor stays null although the voice cache exists, so a
    // null extractor means that no voices can be worked out.
    if (state.baseExtractor) {
        state.extractor = std::make_shared<CachedVoiceSampleExtractor>(state.voiceCache, state.baseExtractor,
                                                                       services.env);
    }
    // The timer is moved here because this is its last use; the sample sync already took its own
    // in the constructor. main is copied.
    state.exports = ReviewExportScheduler::make({services.main, std::move(services.timer), services.exportDelay});
    state.analyseVoices = services.analyseVoices;
    // Stores a function, not a name: neither the given one nor the account lookup is called while
    // the session is being made.
    state.fullName = services.fullName ? std::move(services.fullName) : VoiceProfileService::accountFullName;

    // The index and both projections are taken from loaded.snapshot before it is moved into the
    // state. Moving the snapshot first would leave them reading an emptied transcript and
    // projection.
    state.segments = ReviewReading::segmentIndex(loaded.snapshot.transcript);
    state.projection = loaded.snapshot.projection;
    state.savedProjection = loaded.snapshot.projection;
    state.snapshot = std::move(loaded.snapshot);
    state.people = std::move(loaded.people);
    state.profileNames = std::move(loaded.profileNames);
    state.rememberVoices = loaded.rememberVoices;
    // Both flags start from the same loaded value but part ways later: setLearnVoices changes
    // learnVoices alone, and rememberVoices keeps what the people store said.
    state.learnVoices = loaded.rememberVoices;
    state.calibration = std::move(loaded.calibration);
    state.knownEditedExports = std::move(loaded.editedExports);

    // Both hold the session weakly: a closed window's session may go while
    // a rewrite is owed.
    const std::weak_ptr<ReviewSession> weak = made;
    // The rewrite may run only while the session exists, is not closed and has no hold on it. With
    // two holds in force, ending one still leaves pauses() non-empty, so the answer stays false
    // until the second ends too.
    state.exports->canRun = [weak] {
        const auto session = weak.lock();
        return session && !session->editQueue_.closed() && session->editQueue_.pauses().empty();
    };
    // Passes the weak pointer on instead of locking it, so the scheduler's callback does not
    // itself keep the session alive.
    state.exports->fire = [weak] { return ReviewExportFiles::fired(weak); };
    return made;
}

// Made on the first call, which C++ guarantees happens once even when threads race. It has no
// thread check, unlike the accessors below, as it touches no session field.
const Log& ReviewSession::log() {
    static const Log instance("review");
    return instance;
}

// Aborts in every build, unlike an assert, because the session's fields have no lock and rely on
// one thread using them.
void ReviewSession::requireMainThread() const {
    if (std::this_thread::get_id() == thread_) return;
    std::fputs("A review session was used off its main thread\n", stderr);
    std::abort();
}

// The check covers only the moment the reference is taken, so take it again on the main thread
// instead of carrying it into work that runs elsewhere.
ReviewSession::State& ReviewSession::state() {
    requireMainThread();
    return state_;
}

const ReviewSession::State& ReviewSession::state() const {
    requireMainThread();
    return state_;
}

ReviewWordRefusals ReviewSession::wordRefusals() {
    requireMainThread();
    return ReviewWordRefusals({.snapshot = state_.snapshot,
                               .segments = state_.segments,
                               .wordChecks = wordCheckReads_,
                               .env = state_.env,
                               .shown = shown()});
}

ReviewQueueDisplay ReviewSession::queueDisplay() const {
    requireMainThread();
    return ReviewQueueDisplay({.queue = editQueue_.operations(),
                               .savedProjection = state_.savedProjection,
                               .snapshot = state_.snapshot,
                               .shown = shown(),
                               .closingWordEdits = state_.closingWordEdits,
                               .refusedAtClose = state_.refusedAtClose});
}

// The store and the launcher are reduced to whether they exist, and syncing and learning are read
// at this call. A view kept across a change would therefore answer from old values.
ReviewSuggestions ReviewSession::suggestions() const {
    requireMainThread();
    return ReviewSuggestions({.snapshot = state_.snapshot,
                              .projection = state_.projection,
                              .editIDMap = editQueue_.editIDMap(),
                              .profileNames = state_.profileNames,
                              .voiceMatches = state_.voiceMatches,
                              .hasPeopleStore = state_.profiles.has_value(),
                              .hasLauncher = state_.maintenance != nullptr,
                              .people = state_.people,
                              .speakerBeingNamed = state_.speakerBeingNamed,
                              .calibration = state_.calibration,
                              .voiceAnalysis = state_.voiceAnalysis,
                              .rememberVoices = state_.rememberVoices,
                              .syncing = sampleSync_.samples().syncing(),
                              .learning = sampleSync_.samples().learning()});
}

// Takes the shown and the saved projection separately, since queued edits can make the two differ
// before anything is saved.
ReviewEditability ReviewSession::editability() const {
    requireMainThread();
    return ReviewEditability({.snapshot = state_.snapshot,
                              .projection = state_.projection,
                              .savedProjection = state_.savedProjection,
                              .queue = editQueue_.operations(),
                              .optimisticOwner = editQueue_.optimisticOwner(),
                              .pauses = editQueue_.pauses(),
                              .reloadProblem = state_.reloadProblem,
                              .closed = editQueue_.closed(),
                              .people = state_.people,
                              .wordChecks = wordCheckReads_,
                              .undoStack = undoStack_});
}

ReviewSession::Hooks& ReviewSession::hooks() {
    requireMainThread();
    return hooks_;
}

ReviewWordCheckReads& ReviewSession::wordCheckReads() {
    requireMainThread();
    return wordCheckReads_;
}

const ReviewWordCheckReads& ReviewSession::wordCheckReads() const {
    requireMainThread();
    return wordCheckReads_;
}

ReviewTurnCaches& ReviewSession::turnCaches() {
    requireMainThread();
    return turnCaches_;
}

ReviewSampleSync& ReviewSession::sampleSync() {
    requireMainThread();
    return sampleSync_;
}

ReviewCorrectionLearning& ReviewSession::correctionLearning() {
    requireMainThread();
    return correctionLearning_;
}

ReviewEditQueue& ReviewSession::editQueue() {
    requireMainThread();
    return editQueue_;
}

ReviewUndoStack& ReviewSession::undoStack() {
    requireMainThread();
    return undoStack_;
}

const ReviewUndoStack& ReviewSession::undoStack() const {
    requireMainThread();
    return undoStack_;
}

ReviewVoiceAnalyser& ReviewSession::voiceAnalyser() {
    requireMainThread();
    return voiceAnalyser_;
}

ReviewWordEdits& ReviewSession::wordEdits() {
    requireMainThread();
    return wordEdits_;
}

ReviewSaves& ReviewSession::saves() {
    requireMainThread();
    return saves_;
}

ReviewSpeakerEdits& ReviewSession::speakerEdits() {
    requireMainThread();
    return speakerEdits_;
}

ReviewRelabelling& ReviewSession::relabelling() {
    requireMainThread();
    return relabelling_;
}

ReviewLabelRereads& ReviewSession::labelRereads() {
    requireMainThread();
    return labelRereads_;
}

ReviewExportFiles& ReviewSession::exportFiles() {
    requireMainThread();
    return exportFiles_;
}

ReviewWordCheckRefresh& ReviewSession::wordCheckRefresh() {
    requireMainThread();
    return wordCheckRefresh_;
}

const ReviewVoiceAnalyser& ReviewSession::voiceAnalyser() const {
    requireMainThread();
    return voiceAnalyser_;
}

// Refusal answers and turn owners were worked out on the previous projection, so assigning
// state_.projection directly would leave stale ones in use. This does not call onChange; telling
// the window is left to the caller.
void ReviewSession::show(std::optional<SpeakerProjection> projection) {
    requireMainThread();
    state_.projection = std::move(projection);
    wordCheckReads_.forgetAnswers();
    turnCaches_.forgetOwners();
}

// turnCaches_ is mutable so that this const view can fill it while answering.
ReviewShownTurns ReviewSession::shown() const {
    requireMainThread();
    return ReviewShownTurns({.projection = state_.projection,
                             .editIDMap = editQueue_.editIDMap(),
                             .showsShortInterjections = state_.showsShortInterjections,
                             .segments = state_.segments,
                             .transcript = state_.snapshot.transcript,
                             .caches = turnCaches_,
                             .turnKeepingRuns = editQueue_.turnKeepingRuns(),
                             .wordMoves = editQueue_.wordMoves(),
                             .movesRead = editQueue_.movesRead(),
                             .wordsEpoch = editQueue_.wordsEpoch()});
}

// state_.exports is null until make assigns it; the dereference relies on sessions being created
// through make.
const ReviewExportScheduler& ReviewSession::exports() const {
    requireMainThread();
    return *state_.exports;
}

// These setters go through state() for its thread check. None calls onChange, so the window has to
// refresh itself after using one.
void ReviewSession::setShowsShortInterjections(bool shows) { state().showsShortInterjections = shows; }
void ReviewSession::setOnChange(std::function<void()> onChange) { state().onChange = std::move(onChange); }
void ReviewSession::setOnRelabelChange(std::function<void(bool)> onRelabelChange) {
    state().onRelabelChange = std::move(onRelabelChange);
}
void ReviewSession::setLearnVoices(bool learn) { state().learnVoices = learn; }
void ReviewSession::setAutoMergeVoices(bool merge) { state().autoMergeVoices = merge; }
void ReviewSession::setSpeakerBeingNamed(std::function<std::optional<std::string>()> speakerBeingNamed) {
    state().speakerBeingNamed = std::move(speakerBeingNamed);
}

// The activity line is settled before onChange runs, so a window that redraws inside the callback
// already reads the new one.
void ReviewSession::queueChanged() {
    if (editQueue_.operations().empty()) {
        state_.activity.reset();
    } else if (editQueue_.operations().front()->lifecycle == Operation::Lifecycle::queued()) {
        // Reached only while the head has not started. With A running and B queued behind it, A's
        // text stays; B's text is made by a later call that finds B at the head and still queued.
        state_.activity = engine_->activityText(*this, *editQueue_.operations().front());
    }
    // An empty std::function would throw when called, so a session without a listener skips this.
    if (state_.onChange) {
        const auto onChange = state_.onChange;  // a copy: the call may replace it
        onChange();
    }
}

// The operation is completely filled in before it enters the queue, and it is queued before the
// projection, the activity line and the drain, which all depend on the queue's content. The caller
// gets the same object the queue holds.
std::shared_ptr<ReviewOperation> ReviewSession::queued(Operation::Kind kind,
                                                       std::vector<SpeakerEditAction> optimistic) {
    requireMainThread();
    // An action on a joined same-name speaker reaches every member.
    std::vector<SpeakerEditAction> actions;
    if (!optimistic.empty()) {
        // Fans out over the projection as it stands before this operation changes it, so this must
        // stay ahead of recomputeProjection.
        actions = state_.projection ? state_.projection->fanningOut(optimistic) : std::move(optimistic);
    }
    std::optional<std::string> runID;
    if (state_.snapshot.run) runID = state_.snapshot.run->id;
    // Noted now because kind is moved into the operation below.
    const bool exports = std::holds_alternative<Operation::Exports>(kind);

    auto operation = Operation::make(std::move(kind), editQueue_.savedVersion(), std::move(runID), std::move(actions));
    // A count that serves as a position: with three word moves recorded, movesSeen is 3, which
    // tells them apart from moves recorded after queueing.
    operation->movesSeen = static_cast<std::int64_t>(editQueue_.wordMoves().size());
    // Copied at queueing, so replacing the hook later affects only operations queued after that.
    operation->onFinish = hooks_.operationFinished;

    // An exports operation only rewrites files, so it leaves the sample sync alone; any other kind
    // holds it before entering the queue.
    if (!exports) engine_->holdSampleSync(*this);
    editQueue_.enqueue(operation);
    engine_->recomputeProjection(*this);
    queueChanged();
    // Comes after queueChanged, so the window has been told of the operation before a drain
    // starts. When startDraining returns false, nothing is started here.
    if (editQueue_.startDraining()) {
        // Passes a shared_ptr so the engine can keep the session alive while it works; this needs
        // a session already owned by one, as make ensures.
        engine_->startDraining(shared_from_this());
    }
    return operation;
}

}  // namespace auren
