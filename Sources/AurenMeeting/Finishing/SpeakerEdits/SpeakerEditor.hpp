#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/StaleSpeakerView.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditResult.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/Session/Speakers/EditJournal.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Editing a meeting's speaker labels. The one path by which a change of the
// labels is written: a batch of actions is appended to speakers/edits.jsonl
// under the session's speaker lock, and only when every action means the
// same on the labels as they are now as on the view the caller showed. An
// undo appends reverts of the newest batch the same way. Locks, in the only
// order they are taken: the session's speaker lock, then inside it the
// people store's.
class SpeakerEditor {
public:
    // The stale-view sentence (thrown as StaleSpeakerView).
    static constexpr const char* changedMessage = StaleSpeakerView::description;
    // The longest wait for the session's speaker lock.
    static constexpr std::chrono::seconds lockWait{2};

    // The run a view was made from and its transcript, read before the lock.
    struct RunFiles {
        DiarizationRun run;
        Transcript transcript;
    };
    // What a batch is validated against, read under the lock.
    struct Base {
        DiarizationRun run;
        EditJournal journal;
        SpeakerProjection projection;
    };
    // What one locked save wrote.
    struct Saved {
        std::vector<SpeakerEdit> edits;  // as appended
        EditJournal journal;             // as read before the append
        std::optional<std::string> sessionID;
        std::optional<SpeakerProjection> before;  // the current projection before the batch
        std::optional<SpeakerProjection> after;   // with the whole batch applied
    };
    // An edit id's outcome in a projection, tested in this order.
    enum class EditStatus { applied, reverted, stale, absent };

    // The arguments of a save after the batch, the view, the session and the source.
    struct SaveOptions {
        std::map<std::string, std::string> profileNames;  // person id → name, for the current projection
        const SpeakerProfileStore* profiles = nullptr;   // none: the people store is left alone
        std::map<std::string, std::string> requirePeople;  // people the batch names, with their names now
        std::set<std::string> createdHere;                 // people the caller created for this batch
        bool requireCompleteJournal = false;
        // The speaker lock's lock step and the wall clock that dates the batch.
        std::reference_wrapper<const SystemEnv> env;
    };


    // ---- Saving and undoing --------------------------------------------------

    // Saves the batch, even when it changes nothing shown, then finishes:
    // the empty-batch check, `save` and `finish`. Errors of kind
    // invalidInput: the batch cannot be saved; unavailable: nothing was
    // written; incomplete: the batch was written and a later step failed.
    static SpeakerEditResult apply(const std::vector<SpeakerEditAction>& actions, const SpeakerProjection& view,
                                   const std::filesystem::path& session, const std::string& source,
                                   bool regenerateExports, const SaveOptions& options);
    // The same, except that a batch that changes nothing is not written and
    // gives no result.
    static std::optional<SpeakerEditResult> applyUnlessUnchanged(const std::vector<SpeakerEditAction>& actions,
                                                                 const SpeakerProjection& view,
                                                                 const std::filesystem::path& session,
                                                                 const std::string& source, bool regenerateExports,
                                                                 const SaveOptions& options);
    // Takes back the newest batch still in effect by appending, as one new
    // batch, a revert of each of its applied edits and of every edit that
    // would come back into effect without it; then finishes (people's names
    // not given). Refused as stale unless the view shows the same newest
    // batch with the same applied edits; nothing is written unless the
    // edits in effect afterwards are exactly the others. `env`: the speaker
    // lock's lock step and the wall clock that dates the reverts.
    static SpeakerEditResult undoLast(const SpeakerProjection& view, const std::filesystem::path& session,
                                      const std::string& source, bool regenerateExports,
                                      const SpeakerProfileStore* profiles, const SystemEnv& env);
    // The ending of every saved batch, outside the speaker lock: whether
    // voice samples need a refresh (never without people), the meeting
    // reloaded (recognition as the people allow; always without them), the
    // exports rewritten when asked, and the diagnostics with the journal as
    // it was read before the append folded in. A failed reload or export
    // rewrite is an incomplete error: the edits stay saved. The reload and
    // the rewrite go through `env`, the one the batch was saved with.
    static SpeakerEditResult finish(const Saved& saved, const std::filesystem::path& session, bool regenerateExports,
                                    const std::map<std::string, std::string>& profileNames,
                                    const SpeakerProfileStore* profiles, const SystemEnv& env);

    // The reverts an undo appends, planned on the base under the lock.
    struct UndoPlan {
        std::string batchKey;             // the batch taken back
        std::size_t undone = 0;           // its edits in effect
        std::vector<SpeakerEdit> reverts;  // in the order appended; one batch id and time
        SpeakerProjection after;          // the base projection with the reverts applied
    };
    // Judges an undo of the base's newest batch on the view (no file is
    // touched): refused as stale, with "There is no speaker change to
    // undo.", with a revert the labels cannot take, or when the reverts
    // would change which other edits apply.
    static UndoPlan planUndo(const SpeakerProjection& view, const Base& base, const std::string& source, Date at);

    // ---- Judging a batch (pure) ---------------------------------------------

    // Whether the batch, saved on `projection`, would leave the speakers and
    // turns as they are. False for a batch with a revert, and for one the
    // projection would refuse.
    static bool changesNothing(const std::vector<SpeakerEditAction>& actions, const SpeakerProjection& projection);
    // Whether `saved` is `asked` followed only by fanned-out kinds of action.
    static bool saved(const std::vector<SpeakerEditAction>& saved, const std::vector<SpeakerEditAction>& asked);
    // The invalidInput error that says why `action` cannot be made on `projection`.
    static AurenError refusal(const SpeakerEditAction& action, const std::string& reason,
                              const SpeakerProjection& projection);
    // Renames, person links and rejections, and merges: the kinds copied to
    // every member of a joined same-name speaker.
    static bool isFannedOut(const SpeakerEditAction& action);
    // Whether reverting `editID` turned `before` into `after` by taking out
    // that edit alone: no other edit stops or starts applying.
    static bool revertTakesOutOnly(const std::string& editID, const SpeakerProjection& before,
                                   const SpeakerProjection& after);
    static EditStatus status(const std::string& editID, const SpeakerProjection& projection);
    // The four parts of a projection a change must move to count: speakers,
    // turns and shown turns without same-name joining, and the shown turns.
    static bool sameLabels(const SpeakerProjection& a, const SpeakerProjection& b);
    // Every rename and new speaker with its name cleaned.
    static std::vector<SpeakerEditAction> cleaned(const std::vector<SpeakerEditAction>& actions);

    // ---- Steps of saving -----------------------------------------------------

    // The env's wall clock now, in whole seconds as the journal writes it, so
    // that the edits a save returns are the edits read back.
    static Date batchTime(const SystemEnv& env);
    // Logs the refusal of an edit made on an outdated view of the base's run
    // and throws StaleSpeakerView.
    [[noreturn]] static void refuseStale(const Base& base);

    // Throws unless the batch has an action ("There is no speaker change to save.").
    static void requireActions(const std::vector<SpeakerEditAction>& actions);
    // requireValidName for the names of the batch's rename and newSpeaker actions.
    static void requireValidNames(const std::vector<SpeakerEditAction>& actions);
    // Throws when the source is blank.
    static void requireSource(const std::string& source);
    // The run `runID` of the session and its transcript, checked to fit each
    // other, read through `env`.
    static RunFiles readRun(const std::string& runID, const std::filesystem::path& session, const SystemEnv& env);
    // Under the speaker lock: the head's run, journal and projection, refused
    // as stale unless the head and the echo mask are still the view's.
    // `preloaded` holds the run files read before the lock, or their error.
    static Base currentBase(const SpeakerProjection& view, const std::filesystem::path& session,
                            const std::optional<RunFiles>& preloaded, const std::exception_ptr& preloadError,
                            const std::map<std::string, std::string>& profileNames, const SystemEnv& env);
    // The source check, the run files, then under the session's speaker lock
    // (2 s) the validation, the people claim and one append. Nothing when
    // `skipIfUnchanged` and the batch changes nothing (then nothing is written).
    static std::optional<Saved> save(const std::vector<SpeakerEditAction>& actions, const SpeakerProjection& view,
                                     const std::filesystem::path& session, const std::string& source,
                                     const SaveOptions& options, bool skipIfUnchanged);
    // Under the speaker lock, the one append of a save or an undo: the
    // export files first marked as owing a rewrite
    // (SessionExports::markRewriteOwed), so that a kill before the rewrite
    // leaves it to the next command or recovery, then the edits appended.
    // Through the file steps of `env`.
    static void publish(const std::vector<SpeakerEdit>& edits, const std::filesystem::path& session,
                        const SystemEnv& env);
    // Under the people store's lock: checks that every required person is
    // there under the required name and marks the ones not created here as
    // used at `at` and no longer provisional. Does nothing without people or store.
    static void claimPeople(const std::map<std::string, std::string>& requirePeople,
                            const std::set<std::string>& createdHere, const SpeakerProfileStore* profiles, Date at);
    // The claim on a loaded people database (pure); throws what claimPeople throws.
    static void claim(SpeakerProfileDatabase& database, const std::map<std::string, std::string>& requirePeople,
                      const std::set<std::string>& createdHere, Date at);
};

}  // namespace auren
