#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewAssignTarget.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewCommandMessage.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewCorrectionLearning.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewEditQueue.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewEditability.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewEngine.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewEnrollRequest.hpp"
#include "AurenMeeting/Workspace/Review/Exports/ReviewExportFiles.hpp"
#include "AurenMeeting/Workspace/Review/Exports/ReviewExportScheduler.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewFailedWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewHooks.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewLabelRereads.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewOffload.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewPause.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewPeopleChanges.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueDisplay.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewReading.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewRelabelling.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewSampleSync.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaves.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSessionState.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewRelabelArguments.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewShownTurns.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitPlace.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSpeakerEdits.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSuggestions.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewTurnCaches.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoEntry.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoStack.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceAnalyser.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceAnalysis.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceMatchKey.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceSamples.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoices.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckReads.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckRefresh.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordChecks.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditRules.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditUndo.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditWait.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdits.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordRefusals.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DeferredSamples.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenSpeakers/Export/ExportFormat.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatches.hpp"  // with its suggestions and turn hints
#include "AurenSpeakers/Recognition/MeetingVoiceThresholds.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The review model of one meeting: the coordinator behind its review
// window, its one edit queue, and the records of that queue and of the undo
// stack.
//
// A session lives on its main executor: it is held by a shared_ptr (make),
// every member that is not static runs on the thread that made it (checked),
// and what timers and background passes keep of it is a weak_ptr. It owns
// what the window shows in one record (State) and its edit queue with the
// queue's records (ReviewEditQueue), which the review model and the engine
// running its queue (ReviewEngine) both work on; it queues operations,
// pauses, resumes and closes. Its parts hold it by reference, reach it through its public
// members only (none is a friend) and are reached through it:
// - parts that own their fields: the word checks (ReviewWordCheckReads), the
//   turns' texts and words (ReviewTurnCaches), the voice-sample sync with the
//   samples owed (ReviewSampleSync), the voice analysis with its pass and the
//   voices it worked out (ReviewVoiceAnalyser), the word edits with the
//   speaker head they owe (ReviewWordEdits), the corrections learned at close
//   (ReviewCorrectionLearning), the undo stack (ReviewUndoStack) and the edit
//   queue with its versions, saved ids, word moves, holds and closing
//   (ReviewEditQueue);
// - parts that keep no state of their own: the window's speaker-label
//   commands (ReviewSpeakerEdits), the relabelling through the tool
//   (ReviewRelabelling), the saves of the queued operations the engine's
//   runner hands over (ReviewSaves), the rereads of the labels with their
//   adoption (ReviewLabelRereads), the export files kept in step
//   (ReviewExportFiles) and the background reads of the word checks
//   (ReviewWordCheckRefresh).
// The read-only answers are views made on the shown state and the queue's
// records, used at once and never kept: whether the review may be edited
// (ReviewEditability), the speakers, turns and words shown
// (ReviewShownTurns), the people it suggests (ReviewSuggestions), what the
// queued operations show (ReviewQueueDisplay) and why a word edit would be
// refused (ReviewWordRefusals). What a review reads is ReviewReading's; work
// sent to the worker pool goes through ReviewOffload. It tells the window
// about changes only through `onChange`.
//
// The static functions keep no state: open reads off the main executor, and
// the tasks of the timers and background passes hold the session weakly.
class ReviewSession : public std::enable_shared_from_this<ReviewSession> {
public:
    using Operation = ReviewOperation;
    using UndoEntry = ReviewUndoEntry;
    using WordEditUndo = ReviewWordEditUndo;
    using VoiceAnalysis = ReviewVoiceAnalysis;
    using VoiceMatchKey = ReviewVoiceMatchKey;
    using EnrollRequest = ReviewEnrollRequest;
    using WordChecks = ReviewWordChecks;
    using Hooks = ReviewHooks;
    // An edit the user is still typing, handed over by pause and close.
    using TypedEdit = ReviewWordEdits::TypedEdit;

    // What a review reads when it opens or rereads (see ReviewReading).
    using Calibration = ReviewReading::Calibration;
    using KnownPeople = ReviewReading::KnownPeople;
    using Loaded = ReviewReading::Loaded;
    using SegmentIndex = ReviewReading::SegmentIndex;

    // A turn's text or word list as last worked out (see ReviewTurnCaches).
    using CachedText = ReviewTurnCaches::Text;
    using CachedWords = ReviewTurnCaches::Words;
    // A word edit the window handed over at closing that could not be queued,
    // or one that failed.
    using FailedWordEdit = ReviewFailedWordEdit;
    // A maintenance hold in force on the review, with the reason it shows.
    using Pause = ReviewPause;
    using CorrectionsWriter = ReviewCorrectionLearning::CorrectionsWriter;
    // Reads the word checks of a snapshot of the session folder again.
    using WordChecksReader = ReviewWordCheckReads::Reader;

    // Everything a review holds, in one record (see ReviewSessionState).
    using State = ReviewSessionState;

    // What a session is made with, besides what was read.
    struct Services {
        std::shared_ptr<Executor> main;       // the main executor; required
        std::shared_ptr<ReviewEngine> engine;  // runs the queue; required
        std::shared_ptr<TaskTimer> timer;      // the clock of the export wait; required
        std::filesystem::path session;
        std::optional<SpeakerProfileStore> profiles{};
        std::shared_ptr<MaintenanceLauncher> maintenance{};
        std::shared_ptr<VoiceSampleExtractor> baseExtractor{};  // voices are worked out with it; none: no voices
        BootClock::duration exportDelay = std::chrono::seconds(2);
        bool analyseVoices = true;
        BootClock::duration sampleDelay = std::chrono::milliseconds(1500);
        std::optional<PendingVoiceSamples> pendingVoices{};
        WordChecksReader wordChecksReader{};  // none: WordChecks::reader(env)
        std::function<std::optional<std::string>()> fullName{};  // none: VoiceProfileService::accountFullName
        // The clocks of what the review saves; required, and must outlive the
        // session.
        std::reference_wrapper<const SystemEnv> env;
        Hooks hooks{};  // none in production
    };

    // The refusal of an operation queued before a change made outside the
    // window was adopted.
    static constexpr std::string_view changedElsewhere = ReviewQueueRules::changedElsewhere;

    // ---- Making a session ---------------------------------------------

    // A session of what `loaded` holds, every field as right after opening:
    // the services stored, `extractor` the base extractor behind a new voice
    // cache, a new export scheduler whose wait holds the session weakly and
    // which queues an exports operation when it fires, projection and saved
    // projection both the snapshot's, learnVoices the loaded rememberVoices,
    // the segment index of the snapshot's transcript, `checks` the word
    // checks read at opening, everything else empty, zero, false or off.
    // Runs on the main executor's thread; starts nothing.
    static std::shared_ptr<ReviewSession> make(Services services, Loaded loaded,
                                               std::optional<WordChecks> checks = std::nullopt);

    // ---- Opening a review (ReviewSessionOpening.cpp) ----------------------

    // What a review is opened with.
    struct Opening {
        // services.baseExtractor is the extractor given; without one, a
        // maintenance launcher gives the extractor that runs its tool.
        Services services;
        // The folder of that extractor's files; asked once, off the main
        // executor, only when it is made. None: the user's private temporary
        // folder (PrivateTemporaryFolder::ensure).
        std::function<std::filesystem::path()> temporaryFolder{};
    };

    // Why a meeting whose speakers were never labelled has no review.
    static constexpr std::string_view notLabelled =
        "This meeting's speakers are not labelled yet. Label its speakers first.";

    // Opens the review of a session folder, on the main executor: loads it
    // and reads its word checks off the main executor, refuses a meeting
    // without a projection (AurenError::unavailable with the snapshot's run
    // problem, else notLabelled), makes the session (see make), logs its
    // opening, takes up voice samples an earlier review owed and starts the
    // voice analysis. Loading and word-check errors end it unchanged; a
    // failed opening leaves nothing running. Never calls onChange.
    static Task<std::shared_ptr<ReviewSession>> open(Opening opening);

    ReviewSession(const ReviewSession&) = delete;
    ReviewSession& operator=(const ReviewSession&) = delete;

    // The whole state, for the engine and tests.
    State& state();
    const State& state() const;
    const std::shared_ptr<Executor>& main() const noexcept { return main_; }
    const std::shared_ptr<ReviewEngine>& engine() const noexcept { return engine_; }
    // The hooks given with the services; tests may replace them meanwhile.
    Hooks& hooks();
    // The word checks, their read and the refusal answers kept.
    ReviewWordCheckReads& wordCheckReads();
    const ReviewWordCheckReads& wordCheckReads() const;
    // The turns' texts and word lists kept between calls.
    ReviewTurnCaches& turnCaches();
    // The voice samples owed and their sync.
    ReviewSampleSync& sampleSync();
    // The corrections learned from the word edits at close, and what the
    // window sets for them.
    ReviewCorrectionLearning& correctionLearning();
    // The edit queue and the records kept along it: the operations, the
    // versions of the labels, the ids the saves gave, the word moves saved,
    // the holds and whether the review closed.
    ReviewEditQueue& editQueue();
    // The saved changes the window may take back.
    ReviewUndoStack& undoStack();
    const ReviewUndoStack& undoStack() const;
    // The voice analysis: its pass, the voices it worked out, their matching
    // and the automatic merge.
    ReviewVoiceAnalyser& voiceAnalyser();
    const ReviewVoiceAnalyser& voiceAnalyser() const;
    // The word edits: queued, saved and published, and the head they owe.
    ReviewWordEdits& wordEdits();
    // The saving of the queued operations, for the engine's runner.
    ReviewSaves& saves();
    // The window's commands on speaker labels: apply, name and link, act on
    // suggestions, assign and split turns.
    ReviewSpeakerEdits& speakerEdits();
    // The toolbar's relabelling through the tool.
    ReviewRelabelling& relabelling();

    // Shows `projection`: the one way to assign it, emptying the refusal
    // answers kept for the one before.
    void show(std::optional<SpeakerProjection> projection);

    // ---- Views for the window -------------------------------------------

    // The debounced export rewrite: whether one is owed and why the last
    // one failed.
    const ReviewExportScheduler& exports() const;

    // ---- Speakers, turns and words (of the shown projection) -----------

    using Clip = ReviewShownTurns::Clip;
    using SeenCheck = ReviewShownTurns::SeenCheck;
    using WordEditTarget = ReviewShownTurns::WordEditTarget;
    // The speakers, turns and words shown, as they are now: used at once on
    // the main executor, never kept.
    ReviewShownTurns shown() const;

    // ---- Suggestions and relabel offers -------------------------------

    // The people suggested for the shown speakers and turns, and the
    // relabelling commands offered, as they are now: used at once on the
    // main executor, never kept.
    ReviewSuggestions suggestions() const;

    // ---- Settable by the window (no other effect) -----------------------
    void setShowsShortInterjections(bool shows);
    void setOnChange(std::function<void()> onChange);
    void setOnRelabelChange(std::function<void(bool)> onRelabelChange);
    void setLearnVoices(bool learn);
    void setAutoMergeVoices(bool merge);
    void setSpeakerBeingNamed(std::function<std::optional<std::string>()> speakerBeingNamed);

    // ---- The edit queue -----------------------------------------------

    // Queues one operation of `kind` and returns it, to be awaited with wait:
    // `optimistic` fanned out over joined same-name speakers (unchanged
    // without a projection) and shown at once, its basis the saved version,
    // its run the snapshot's, its movesSeen the word moves so far. Holds the
    // sample sync (not for exports), updates the status line, calls onChange
    // and starts the drain unless it runs.
    std::shared_ptr<Operation> queued(Operation::Kind kind, std::vector<SpeakerEditAction> optimistic = {});

    // ---- Undo (ReviewSessionUndo.cpp) ------------------------------------

    // Undoes the newest change of the window: the newest speaker or word
    // edit of the queue not undone yet (relabels, rereads, export rewrites,
    // fix reverts and undos passed over), dropped when it has not started
    // saving (its command returns normally) or else reverted by an undo
    // operation; without one, the newest entry of the undo stack, reverted
    // by an undo operation. Returns once done and rethrows the undo's error;
    // throws invalidInput when there is nothing to undo.
    Task<void> undo();
    // Takes the operations out of the queue (the others keep their order)
    // and finishes each, in the order given, with the error `result` gives
    // for it (null: success), without running it, leaving an undo entry or
    // restoring one; then shows the rest, updates the status line and calls
    // onChange.
    void dropQueued(const std::vector<std::shared_ptr<Operation>>& operations,
                    const std::function<std::exception_ptr(const Operation&)>& result);

    // ---- Rendering and reloading (ReviewSessionRendering.cpp) -------------

    // One export file's content as it would be written now: after an
    // exports operation queued behind every edit (its error rethrown),
    // rendered on the worker pool with the review's people names,
    // recognition naming people as the people store allows (always without
    // one). Refused once the review is closed.
    Task<std::string> render(ExportFormat format);
    // Reads the labels and transcript again through one reload operation
    // queued behind the edits, then awaits the word-check read running then
    // and any newer one it started. Never throws; nothing on a closed review.
    Task<void> reload();

    // ---- Whether the review may be edited now, and why not ---------------

    // The shared refusals of word editing (invalidInput), which the window
    // also reads to pick its toolbar state (ReviewEditability's).
    static inline const AurenError& labelAgainFirst = ReviewEditability::labelAgainFirst;
    static inline const AurenError& speakerChangesUnreadable = ReviewEditability::speakerChangesUnreadable;
    static inline const AurenError& baseUnreadable = ReviewEditability::baseUnreadable;

    // Whether the review may be edited now and why not, as it is now: used at
    // once on the main executor, never kept.
    ReviewEditability editability() const;

    // ---- Word checks (the part ReviewWordCheckRefresh) ---------------------

    // The background reads of the word checks again (its read drops the
    // checks and makes sure a read for the snapshot of now follows).
    ReviewWordCheckRefresh& wordCheckRefresh();

    // ---- Word-edit refusals -------------------------------------------

    // Why an edit or a fix revert of some words would be refused by the
    // save, as the review is now, the answers kept with the word checks:
    // used at once on the main executor, never kept.
    ReviewWordRefusals wordRefusals();

    // ---- The edit queue's own steps (ReviewSessionQueue.cpp) and maintenance
    // holds and closing (ReviewSessionHolds.cpp) ----------------------------

    // Drops, as not saved, the queued speaker and word edits made on labels
    // older than those last found changed outside the window
    // (unavailable: changedElsewhere, a word edit's with the note quoting
    // what was typed). Undos, fix reverts, relabels, rereads and export
    // rewrites stay.
    void refuseStaleQueuedChanges();
    // What the queue's operations show before they are saved, as they are
    // now: used at once on the main executor, never kept.
    using DisplayAction = ReviewQueueDisplay::DisplayAction;
    ReviewQueueDisplay queueDisplay() const;

    // Shown after the reason of the hold that pauses the review.
    static constexpr std::string_view pausedSuffix = "The review is read-only until it finishes.";

    // Steps aside for a maintenance command's hold: the open edit `typed`
    // queued first (while still editable), the hold recorded once (the
    // export wait stopped, the voice pass dropped, the sample sync held,
    // onChange, a log line), the stopped pass and a running sample sync
    // awaited, then an export rewrite queued and awaited. Returns, for a
    // typed edit only, the note to show about it: its error with what was
    // typed, that it waits for the labels to be reread, or none once
    // saved. A closed review returns none at once.
    Task<std::optional<std::string>> pause(ReviewMaintenance::Hold hold, std::string reason,
                                           std::optional<TypedEdit> typed = std::nullopt);
    // Ends the hold: the labels reread (unless closed), the hold removed;
    // once no hold is left, the export wait, voices and sample sync go on.
    // Nothing for a hold not in force.
    Task<void> resume(ReviewMaintenance::Hold hold);
    // Closes the review for good: the open edit queued, the export wait and
    // the word-checks read stopped, the exports rewritten, what still waits
    // for the labels refused, the voice work stopped. Once only.
    Task<void> close(std::optional<TypedEdit> typed = std::nullopt);

    // ---- Taking in labels read again after a save, and keeping the export
    // files in step (the parts ReviewLabelRereads and ReviewExportFiles) --

    // The rereads of the labels after a save and the queue's reload, with
    // their adoption and the read-only hold when they do not reread.
    ReviewLabelRereads& labelRereads();
    using Adoption = ReviewLabelRereads::Adoption;

    // Ends the problem of a review whose labels could not be read again.
    static constexpr std::string_view rereadSuffix = "The review is read-only until they are reread.";

    // The export files kept in step: the queue's rewrite, the restart of an
    // owed one's wait and the files moved aside.
    ReviewExportFiles& exportFiles();

    // The outcome of ReviewOffload::detachedResult: the work's value or the
    // error it threw.
    template <class T>
    using Outcome = ReviewOffload::Outcome<T>;

    // The review's logger: category "review".
    static const Log& log();

    // Stops the process when a member (the session's or a part's) runs off
    // the thread that made the session.
    void requireMainThread() const;

private:
    ReviewSession(const Services& services, std::optional<WordChecks> checks);

    // After the queue changed: the activity line from the queue's head (none
    // when it is empty; kept while the head runs), then `onChange`.
    void queueChanged();

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<ReviewEngine> engine_;
    const std::thread::id thread_;
    State state_;
    ReviewEditQueue editQueue_;
    Hooks hooks_;
    ReviewWordCheckReads wordCheckReads_;
    // A cache: the texts and words the shown turns worked out.
    mutable ReviewTurnCaches turnCaches_;
    ReviewSampleSync sampleSync_;
    ReviewVoiceAnalyser voiceAnalyser_;
    ReviewCorrectionLearning correctionLearning_;
    ReviewUndoStack undoStack_;
    ReviewWordEdits wordEdits_;
    ReviewSaves saves_;
    ReviewSpeakerEdits speakerEdits_;
    ReviewRelabelling relabelling_;
    ReviewLabelRereads labelRereads_;
    ReviewExportFiles exportFiles_;
    ReviewWordCheckRefresh wordCheckRefresh_;
};

}  // namespace auren
