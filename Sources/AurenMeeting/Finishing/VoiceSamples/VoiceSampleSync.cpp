/*
 * Brings the voice samples learned from a meeting in step with its labels, by optimistic attempts.
 * An attempt takes a consistent snapshot, plans against the people database, computes embeddings
 * with no lock held here, and then saves under the speaker lock and, inside it, the people store's
 * lock. The save plans again and lands only if generation, echo stamp, forget epoch, plans and
 * threshold are what the attempt started from. A refused save starts a new attempt, up to a fixed
 * number; a forget in between ends the sync instead.
 */
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <exception>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::VoiceProfileService {

namespace {

// Passed as the wait for one take of the speaker lock. An attempt takes that lock several times,
// so its total wait can be longer.
constexpr std::chrono::seconds sampleSyncLockWait{2};

// ---- Locks held by this thread ------------------------------------------------
// Neither lock is re-entrant (one flock per open file): taking one again on
// the same thread would wait for itself. The keys of the locks a thread holds
// are recorded so that debug builds catch a nested take, or a speaker lock
// taken inside the people store's lock, at once.

std::vector<std::string>& sampleSyncHeldLocks() {
    // One list per thread, so it needs no lock of its own and says nothing about locks held by
    // other threads.
    static thread_local std::vector<std::string> held;
    return held;
}

// Keeps a lock's key in the thread's list for as long as the mark lives. It takes no lock itself;
// it is created inside the callback that runs under the lock.
class SampleSyncLockMark {
public:
    explicit SampleSyncLockMark(std::string key) {
        auto& held = sampleSyncHeldLocks();
        assert(std::find(held.begin(), held.end(), key) == held.end() && "a lock this thread holds is taken again");
        held.push_back(std::move(key));
    }
    // Removes the last key without looking at it, which is right only because marks are scoped
    // objects and die in reverse order of their making.
    ~SampleSyncLockMark() { sampleSyncHeldLocks().pop_back(); }
    // A copy would remove a second key when it is destroyed.
    SampleSyncLockMark(const SampleSyncLockMark&) = delete;
    SampleSyncLockMark& operator=(const SampleSyncLockMark&) = delete;
};

std::string sampleSyncProfilesKey(const SpeakerProfileStore& store) {
    // The "profiles:" prefix is what the assertion in sampleSyncUnderSpeakerLock searches for, so
    // the two must change together.
    return "profiles:" + store.directory().string();
}

// Runs `body` under the session's speaker lock and hands its result back. Since the people store's
// lock is taken inside this one when saving, taking them the other way round elsewhere could leave
// two threads waiting for each other.
template <class Body>
auto sampleSyncUnderSpeakerLock(const std::filesystem::path& session, const SystemEnv& env, Body&& body) {
    // Used by the assertion alone, which is gone when NDEBUG is defined; hence the attribute.
    [[maybe_unused]] const auto& held = sampleSyncHeldLocks();
    assert(std::none_of(held.begin(), held.end(), [](const std::string& key) { return key.starts_with("profiles:"); }) &&
           "the speaker lock is taken before the people store's lock, never inside it");
    return SessionArchive::withSpeakerLock(session, sampleSyncLockWait, env, [&] {
        const SampleSyncLockMark mark("speakers:" + session.string());
        return body();
    });
}

// ---- One attempt ----------------------------------------------------------------

struct SampleAttemptRequest {
    // The references point into the caller's SampleSyncRequest, which must outlive the attempts.
    const std::filesystem::path& session;
    VoiceSampleExtractor* extractor;
    const SpeakerProfileStore& store;
    const std::set<std::string>& enroll;
    std::optional<std::int64_t> forgetBaseline;
    std::stop_token stop;
    const SystemEnv& env;  // its file and lock steps in the meeting, and its wall clock dating the samples
};

// What an attempt planned against, kept for the checks of its save.
struct SampleSyncPlanned {
    // `read` and `run` refer to values local to sampleSyncAttempt, `run` to the one inside `read`,
    // so this must not outlive that call.
    const SampleSyncSnapshot& read;
    const DiarizationRun& run;
    SpeakerProjection projection;
    std::optional<EmbeddingModelID> model;
    // The forget epoch as loaded before planning, with a missing one counted as 0. The save
    // compares it the same way.
    std::int64_t loadEpoch = 0;
    EarlierRunViews views;
    std::vector<SamplePlan> plans;
    double minSampleSeconds = defaultMinSampleSeconds;
};

// `refused` means something the plans rested on moved and trying again may help; `forgotten` means
// voices were forgotten meanwhile, and trying again would learn what the user just removed.
enum class SampleSaveOutcome { landed, refused, forgotten };
enum class SampleAttemptEnd { finished, refused };

void sampleSyncCheckCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// Also called inside the save, with the database as it is then, to see whether the calibration
// changed after planning.
double sampleSyncMinSeconds(const SpeakerProfileDatabase& database, const std::optional<EmbeddingModelID>& model) {
    const auto thresholds = database.calibratedThresholdsFor(model);
    return thresholds ? thresholds->minSampleSeconds : defaultMinSampleSeconds;
}

bool sampleSyncHasSampleFrom(const SpeakerProfileDatabase& database, const std::string& sessionID) {
    return std::any_of(database.profiles.begin(), database.profiles.end(), [&](const SpeakerProfile& person) {
        return std::any_of(person.samples.begin(), person.samples.end(),
                           [&](const VoiceprintSample& sample) { return sample.sessionID == sessionID; });
    });
}

std::pair<std::optional<std::string>, std::string> sampleSyncStamps(const std::filesystem::path& session,
                                                                    const SystemEnv& env) {
    // Both stamps are read under one take of the lock, so that they describe the same moment.
    return sampleSyncUnderSpeakerLock(session, env, [&] {
        return std::make_pair(SessionSpeakerStore::generation(session, env), MeetingPeopleCache::echoStamp(session));
    });
}

// Under the speaker lock and then the people store's: the changes land only
// when nothing the plans rested on moved.
SampleSaveOutcome sampleSyncSave(const SampleAttemptRequest& request, const SampleSyncPlanned& planned,
                                 const std::vector<SampleChange>& changes) {
    const SpeakerSessionSnapshot& snapshot = planned.read.snapshot;
    return sampleSyncUnderSpeakerLock(request.session, request.env, [&] {
        // The label checks come first and under the speaker lock, which stays held until the store
        // update is over, so writers using that lock cannot change the labels between check and
        // save.
        if (SessionSpeakerStore::generation(request.session, request.env) != planned.read.generation)
            return SampleSaveOutcome::refused;
        if (MeetingPeopleCache::echoStamp(request.session) != planned.read.echoStamp)
            return SampleSaveOutcome::refused;
        return request.store.update([&](SpeakerProfileDatabase& database) {
            const SampleSyncLockMark mark(sampleSyncProfilesKey(request.store));
            // Tested before the plans are compared: a forget usually changes the plans too, and
            // would otherwise be reported as a refusal and tried again.
            if (database.forgetEpoch.value_or(0) != planned.loadEpoch) return SampleSaveOutcome::forgotten;
            // Plans again on the database as it stands under the lock. The snapshot, projection
            // and views can be reused, because the stamps just matched.
            const auto fresh =
                plan(database, {.snapshot = snapshot, .run = planned.run, .projection = planned.projection},
                     request.enroll, planned.views, request.extractor != nullptr);
            // The threshold is compared as well, since `changes` judged the samples by it:
            // computed with 20 seconds while the store now says 30, the save is refused though the
            // plans are equal.
            if (fresh != planned.plans || sampleSyncMinSeconds(database, planned.model) != planned.minSampleSeconds)
                return SampleSaveOutcome::refused;
            apply(changes, database, snapshot.manifest.id, planned.model);
            return SampleSaveOutcome::landed;
        });
    });
}

// Steps before planning: an edit journal that does not read whole, or no
// usable labels, end the attempt (returned) or the sync (thrown).
bool sampleSyncLabelsUsable(const SampleAttemptRequest& request, const SpeakerSessionSnapshot& snapshot) {
    const std::string& sessionID = snapshot.manifest.id;
    // An incomplete journal is an error only when it matters, that is when someone is to be
    // enrolled or samples from this meeting exist. Otherwise the attempt ends quietly.
    if (!snapshot.journal.isComplete()) {
        const SpeakerProfileDatabase database = request.store.load();
        if (!request.enroll.empty() || sampleSyncHasSampleFrom(database, sessionID)) {
            log().error("Session %{public}s: speaker edits cannot all be read; voice samples left as they are",
                        {sessionID});
            throw AurenError::unavailable(
                "Some speaker changes in this meeting can't be read (damaged, cut off while saving, or saved by a "
                "newer version of Murmel), so Murmel doesn't learn voices from it or use its voice suggestions. Its "
                "saved voice samples are left as they are. If you use a newer version of Murmel elsewhere, update "
                "this one.");
        }
        return false;
    }
    if (!snapshot.run || !snapshot.projection) {
        log().notice("Session %{public}s: no usable speaker labels; voice samples left as they are", {sessionID});
        // Missing labels are an error only for an enrolment, which the user is waiting for; a
        // plain refresh just ends. The snapshot's own reason is preferred to the general sentence.
        if (!request.enroll.empty()) {
            throw AurenError::unavailable(snapshot.runProblem.value_or(
                "This meeting has no usable speaker labels, so no voice can be learned from it."));
        }
        return false;
    }
    return true;
}

// A failure to compute is handed back in `failure` with an empty result, so that the changes
// needing no embeddings can still be saved. No extractor, or no plan to extract, gives an empty
// result without a failure.
std::map<std::string, TurnEmbedding> sampleSyncEmbeddings(const SampleAttemptRequest& request,
                                                          const std::vector<SamplePlan>& plans,
                                                          std::exception_ptr& failure) {
    const bool anyExtract = std::any_of(plans.begin(), plans.end(), [](const SamplePlan& p) {
        return p.action == SamplePlan::Action::extract;
    });
    if (request.extractor == nullptr || !anyExtract) return {};
    try {
        return extract(plans, request.session, *request.extractor, request.stop);
    } catch (const CancellationError&) {
        // Cancellation must not be kept as a failure, or the attempt would go on to save.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    return {};
}

// One pass from snapshot to save. `attempt` serves the log only. Computing embeddings can take
// long and runs without a lock held here, which is why the save checks its premises again.
SampleAttemptEnd sampleSyncAttempt(const SampleAttemptRequest& request, int attempt) {
    const SampleSyncSnapshot read = consistentSnapshot(request.session, {}, request.env);
    const SpeakerSessionSnapshot& snapshot = read.snapshot;
    const std::string& sessionID = snapshot.manifest.id;
    if (!sampleSyncLabelsUsable(request, snapshot)) return SampleAttemptEnd::finished;

    const DiarizationRun& run = *snapshot.run;
    const SpeakerProfileDatabase database = request.store.load();
    SampleSyncPlanned planned{.read = read,
                              .run = run,
                              .projection = ProjectionBuilder::unjoined(*snapshot.projection),
                              .model = run.engine ? std::optional(run.engine->embeddingModel) : std::nullopt,
                              .loadEpoch = database.forgetEpoch.value_or(0),
                              .views = {},
                              .plans = {},
                              .minSampleSeconds = defaultMinSampleSeconds};
    // Catches a forget that came between the baseline and this load. With baseline 3 and a stored
    // epoch of 4, nothing is learned. A refresh has no baseline and goes on.
    if (request.forgetBaseline && !request.enroll.empty() && planned.loadEpoch != *request.forgetBaseline) {
        log().notice("Session %{public}s: voices were forgotten while a voice was waiting to be learned; nothing "
                     "was saved",
                     {sessionID});
        throw AurenError::unavailable(sampleSyncForgottenSentence);
    }
    planned.views = earlierRunViews(database, snapshot, run.id, request.env);
    const SampleMeeting meeting{.snapshot = snapshot, .run = run, .projection = planned.projection};
    planned.plans = plan(database, meeting, request.enroll, planned.views, request.extractor != nullptr);
    // Everything is in step, so nothing is computed and the store is not written.
    if (planned.plans.empty()) return SampleAttemptEnd::finished;

    std::exception_ptr failure;
    const auto embeddings = sampleSyncEmbeddings(request, planned.plans, failure);
    planned.minSampleSeconds = sampleSyncMinSeconds(database, planned.model);
    // The generation is the one read with the snapshot, which the save requires to be unchanged,
    // so new samples are stamped with the labels they were made from.
    const SampleStamp stamp{read.generation, request.env.wallNow(), {}};
    const auto made = changes(planned.plans, embeddings, meeting, planned.minSampleSeconds, failure != nullptr, stamp);

    switch (sampleSyncSave(request, planned, made)) {
    case SampleSaveOutcome::forgotten:
        log().notice("Session %{public}s: voices were forgotten while a voice sample was computed; nothing was saved",
                     {sessionID});
        // Only someone who asked for a voice is told; a refresh has nothing left to do after a
        // forget.
        if (!request.enroll.empty()) throw AurenError::unavailable(sampleSyncForgottenSentence);
        return SampleAttemptEnd::finished;
    case SampleSaveOutcome::refused:
        log().notice("Session %{public}s: speaker labels or voice samples changed while voice samples were computed "
                     "(attempt %{public}ld); computing again",
                     {sessionID, std::to_string(attempt)});
        return SampleAttemptEnd::refused;
    case SampleSaveOutcome::landed:
        break;
    }
    // What is not an upsert counts as a removal: 3 changes with 2 upserts are logged as 2 saved
    // and 1 removed.
    const auto saved = std::count_if(made.begin(), made.end(), [](const SampleChange& c) { return c.isUpsert(); });
    log().info("Session %{public}s: %{public}ld voice samples saved, %{public}ld removed",
               {sessionID, std::to_string(saved), std::to_string(static_cast<std::ptrdiff_t>(made.size()) - saved)});
    // Thrown only now, after the save, so removals are kept even though the caller learns that
    // computing failed.
    if (failure) std::rethrow_exception(failure);
    return SampleAttemptEnd::finished;
}

}  // namespace

// Leaves out enrolments asked for before a forget, syncs with the rest, and reports the dropped
// ones at the end. An error of the sync itself comes first and hides that report.
void syncSamples(const SampleSyncRequest& request) {
    std::set<std::string> remaining = request.enroll;
    std::optional<std::int64_t> baseline;
    bool dropped = false;
    if (!request.enrollEpochs.empty() && !request.enroll.empty()) {
        const std::int64_t current = request.store.get().load().forgetEpoch.value_or(0);
        // With a current epoch of 5, an id noted at 4 is dropped, while one noted at 5 and one
        // without a note stay.
        std::erase_if(remaining, [&](const std::string& id) {
            const auto noted = request.enrollEpochs.find(id);
            const bool forgotten = noted != request.enrollEpochs.end() && noted->second != current;
            dropped = dropped || forgotten;
            return forgotten;
        });
        // Handed to the attempts so that a forget after this load is noticed too.
        baseline = current;
    }
    SampleSyncRequest kept = request;
    kept.enroll = std::move(remaining);
    // Runs even when no enrolment remains, because samples that exist may still be out of step.
    syncSampleAttempts(kept, baseline);
    if (dropped) {
        log().notice("Voices were forgotten after they were asked for; they were not learned");
        throw AurenError::unavailable(sampleSyncForgottenSentence);
    }
}

void syncSampleAttempts(const SampleSyncRequest& sync, std::optional<std::int64_t> forgetBaseline) {
    const SampleAttemptRequest request{sync.session, sync.extractor, sync.store, sync.enroll,
                                       forgetBaseline, sync.stop,   sync.env};
    sampleSyncCheckCancellation(request.stop);
    // Only a refused save comes round again. The last refusal throws before the cancellation
    // check, and errors inside an attempt end the loop at once.
    for (int attempt = 1;; ++attempt) {
        if (sampleSyncAttempt(request, attempt) == SampleAttemptEnd::finished) return;
        if (attempt == sampleSyncAttempts) {
            log().error("Speaker labels kept changing; voice samples were left as they were after %{public}ld attempts",
                        {std::to_string(sampleSyncAttempts)});
            throw AurenError::unavailable(
                "The speaker labels or voice samples kept changing while the voice was learned; try again.");
        }
        sampleSyncCheckCancellation(request.stop);
    }
}

SampleSyncSnapshot consistentSnapshot(const std::filesystem::path& session, const std::function<void()>& afterLoad,
                                      const SystemEnv& env) {
    // Reads stamps, snapshot, then stamps again, and keeps the snapshot only if both stamps agree.
    // The speaker lock is held for the stamps, not across the load, so a change in between shows
    // up as a difference and costs one try.
    for (int attempt = 0; attempt < sampleSnapshotTries; ++attempt) {
        auto before = sampleSyncStamps(session, env);
        SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, env);
        // Called between the load and the second stamps, so a label change made in it is noticed.
        if (afterLoad) afterLoad();
        if (sampleSyncStamps(session, env) == before) {
            return SampleSyncSnapshot{std::move(before.first), std::move(before.second), std::move(snapshot)};
        }
    }
    throw AurenError::unavailable("Speaker labels are being changed; try again.");
}

std::map<std::string, TurnEmbedding> extract(const std::vector<SamplePlan>& plans,
                                             const std::filesystem::path& session, VoiceSampleExtractor& extractor,
                                             std::stop_token stop) {
    std::set<std::string> asked;
    std::map<std::string, std::vector<TurnRef>> byTrack;
    for (const SamplePlan& p : plans) {
        for (const ProjectedTurn& turn : p.turns) {
            // Plans may share a turn; the first one met puts it in its track's list, so it is
            // computed once.
            if (asked.insert(turn.id).second) byTrack[turn.track].emplace_back(turn);
        }
    }
    std::map<std::string, TurnEmbedding> kept;
    for (const auto& [track, turns] : byTrack) {
        sampleSyncCheckCancellation(stop);
        for (TurnEmbedding& embedding : extractor.turnEmbeddings(session, track, turns, stop)) {
            // Embeddings for turns not asked for are dropped, and if one turn comes back twice the
            // first is kept.
            if (asked.contains(embedding.turnID)) kept.emplace(embedding.turnID, std::move(embedding));
        }
    }
    return kept;
}

}  // namespace auren::VoiceProfileService
