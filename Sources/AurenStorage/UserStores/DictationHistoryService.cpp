/*
 * Keeps a list of dictations in memory in step with the history file. A change shows in the list
 * at once and is then written on a serial queue, whose jobs post their outcome to the main
 * executor; the list and its counters are touched only by the service's own methods, never by a
 * queue job directly. Each change has a rising generation number, which lets a finished read or
 * write be merged with changes made since. A failed write leads to a fresh read of the file.
 * Owners call start for the sweeps and stop to end them.
 */
#include "AurenStorage/UserStores/DictationHistoryService.hpp"

#include <algorithm>
#include <variant>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Dictation/HistoryAudio.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/Log.hpp"

namespace auren {

namespace {

const Log& historyLog() {
    static const Log log("history");
    return log;
}

bool isClear(const DictationHistoryChange& change) {
    return std::holds_alternative<DictationHistoryChange::Clear>(change.value);
}

// Takes settings already read, so that one read can answer for this and for keepsAudioIn, as add
// needs.
HistoryRetention retentionIn(const std::optional<nlohmann::json>& settings) {
    return HistoryRetention::saved(UserDefaults::stringIn(settings, HistoryRetention::defaultsKey));
}

bool keepsAudioIn(const std::optional<nlohmann::json>& settings) {
    return HistoryAudio::keeps(UserDefaults::valueIn(settings, HistoryAudio::defaultsKey));
}

}  // namespace

// ---- Reads ------------------------------------------------------------------------

struct DictationHistoryService::LoadResult {
    struct Read {
        DictationHistoryStore::Contents contents;
        std::int64_t audioBytes = 0;
    };
    struct Failed {
        std::string description;
    };
    std::variant<Read, Failed> value;
};

// Carries the result of one read to the main executor, exactly once: a read
// whose result never arrives (its job was dropped) counts as failed.
class DictationHistoryService::LoadReport {
public:
    LoadReport(std::shared_ptr<Executor> main, std::weak_ptr<DictationHistoryService> service, std::int64_t asked)
        : main_(std::move(main)), service_(std::move(service)), asked_(asked) {}
    // A copy would report a second time from its destructor, and loaded would count the same read
    // down twice.
    LoadReport(const LoadReport&) = delete;
    LoadReport& operator=(const LoadReport&) = delete;

    // Runs when the last holder lets go, which includes a queue job destroyed without having run.
    // Without this report loadsInFlight_ would never return to zero, the journal would keep
    // growing and whenLoaded callbacks would wait forever.
    ~LoadReport() {
        if (!reported_) report(LoadResult{LoadResult::Failed{"The read did not finish."}});
    }

    void report(LoadResult result) {
        reported_ = true;
        main_->post([service = service_, result = std::move(result), asked = asked_] {
            if (auto self = service.lock()) self->loaded(result, asked);
        });
    }

private:
    std::shared_ptr<Executor> main_;
    // Weak, so that a read under way does not keep the service alive; a result that comes too late
    // is dropped. The executor above is shared because it is needed even then.
    std::weak_ptr<DictationHistoryService> service_;
    // The service's generation when the read was asked for; loaded replays only changes newer than
    // this.
    std::int64_t asked_;
    bool reported_ = false;
};

// ---- Making -------------------------------------------------------------------------

DictationHistoryServiceDependencies DictationHistoryServiceDependencies::live() {
    return {
        .now = [] { return SystemEnv::host().wallNow(); },
        .sleep = [](BootClock::duration duration, std::stop_token token) { return sleepFor(duration, token); },
    };
}

DictationHistoryService::DictationHistoryService(DictationHistoryStore store, UserDefaults defaults,
                                                 std::shared_ptr<Executor> main,
                                                 DictationHistoryServiceDependencies dependencies)
    : store_(std::move(store)),
      defaults_(std::move(defaults)),
      main_(std::move(main)),
      dependencies_(std::move(dependencies)),
      queue_(std::make_unique<SerialQueue>(std::string(queueLabel))) {}

// The service must be owned by a shared_ptr: change, reload and start hand weak_from_this() to
// their jobs, and without such an owner every result would be dropped.
std::shared_ptr<DictationHistoryService> DictationHistoryService::make(DictationHistoryStore store,
                                                                       UserDefaults defaults,
                                                                       std::shared_ptr<Executor> main,
                                                                       DictationHistoryServiceDependencies dependencies) {
    return std::shared_ptr<DictationHistoryService>(
        new DictationHistoryService(std::move(store), std::move(defaults), std::move(main), std::move(dependencies)));
}

// The daily task holds only a weak pointer, so it cannot hold up this destructor, but it would
// sleep on without the stop.
DictationHistoryService::~DictationHistoryService() { stop(); }

void DictationHistoryService::onQueue(std::function<void()> job) {
    queue_->async(std::move(job));
}

void DictationHistoryService::changed() const {
    if (onChange) onChange();
}

void DictationHistoryService::failed(const std::string& message) const {
    if (onFailure) onFailure(message);
}

// ---- Settings ---------------------------------------------------------------------------

HistoryRetention DictationHistoryService::retention() const { return retentionIn(defaults_.object()); }

void DictationHistoryService::setRetention(HistoryRetention retention) {
    defaults_.set(HistoryRetention::defaultsKey, std::string(retention.rawValue()));
}

bool DictationHistoryService::keepsAudio() const { return keepsAudioIn(defaults_.object()); }

void DictationHistoryService::setKeepsAudio(bool keeps) { defaults_.set(HistoryAudio::defaultsKey, keeps); }

bool DictationHistoryService::recordsAudio() const { return retention().records() && keepsAudio(); }

// ---- Carrying out a change -----------------------------------------------------------------

void DictationHistoryService::change(DictationHistoryChange change, std::string failure, StoreWork work) {
    // Changes are queued in the order of these numbers, so a higher number also means a later
    // write.
    const std::int64_t generation = ++generation_;
    // A read in flight will replace records_ with the file's contents, which may lack this change;
    // the journal lets loaded apply it again. With no read in flight nothing needs replaying.
    if (loadsInFlight_ > 0) journal_.push_back({generation, change});
    // Stays until the write's outcome is in, so that writeSucceeded can put later changes back on
    // top of a follow-up.
    pending_.push_back({generation, change});

    // The list changes before anything is written. Should the write fail, writeFailed reloads the
    // file to bring the list back.
    bool noted = change.apply(records_);
    // Newer lines are counted apart from records_, so a clear can alter what is shown even when
    // the list was already empty.
    if (isClear(change) && newerLines_ != 0) {
        newerLines_ = 0;
        noted = true;
    }
    if (noted) changed();

    // The job works on copies and a weak pointer, since it may run after the service is gone.
    // Moving `change` is possible here because the journal, pending_ and the list have already
    // used it.
    onQueue([store = store_, state = queueState_, main = main_, service = weak_from_this(), generation,
             change = std::move(change), failure = std::move(failure), work = std::move(work)] {
        std::optional<DictationHistoryChange> followUp;
        try {
            followUp = work(store);
        } catch (...) {
            const std::string description = errorDescription(std::current_exception());
            historyLog().error("History write failed: %{public}s", {description});
            // Set and read only in queue jobs, which run one at a time, so it needs no lock; flush
            // collects it.
            state->failed = true;
            main->post([service, generation, message = failure + " " + description] {
                if (auto self = service.lock()) self->writeFailed(generation, message);
            });
            return;
        }
        // Only reached after a successful write. The size is taken on the queue too, and an
        // unknown size is passed on as 0.
        state->audio.afterChange(store, change);
        const std::int64_t bytes = state->audio.bytes().value_or(0);
        main->post([service, generation, change, followUp, bytes] {
            if (auto self = service.lock()) self->writeSucceeded(generation, change, followUp, bytes);
        });
    });
}

void DictationHistoryService::writeSucceeded(std::int64_t generation, const DictationHistoryChange& change,
                                             const std::optional<DictationHistoryChange>& followUp,
                                             std::int64_t measuredBytes) {
    // The step goes first, so the loop below sees only changes still waiting for their outcome.
    std::erase_if(pending_, [&](const Step& step) { return step.generation == generation; });
    bool noted = audioBytes_ != measuredBytes;
    audioBytes_ = measuredBytes;
    if (followUp) {
        // Journaled under the number of its change; the stable sort in loaded then keeps it right
        // behind that change.
        if (loadsInFlight_ > 0) journal_.push_back({generation, *followUp});
        if (followUp->apply(records_)) noted = true;
        // Later changes still under way keep their effect.
        for (const auto& step : pending_) {
            // The follow-up belongs before these changes but arrives after them. If 5 has just
            // been written while 6 and 7 are pending, the follow-up of 5 is applied and then 6 and
            // 7 once more, in order.
            if (step.generation > generation && step.change.apply(records_)) noted = true;
        }
    }
    // Only a later change that succeeds ends a write problem: one from generation 7 goes when 8
    // has been written.
    if (problemGeneration_ && *problemGeneration_ < generation) {
        writeProblem_.reset();
        problemGeneration_.reset();
        noted = true;
    }
    // A written clear has replaced the contents that could not be read, so the complaint no longer
    // holds.
    if (isClear(change) && readProblem_) {
        readProblem_.reset();
        noted = true;
    }
    if (noted) changed();
}

void DictationHistoryService::writeFailed(std::int64_t generation, const std::string& message) {
    const auto ofGeneration = [&](const Step& step) { return step.generation == generation; };
    // A read still in flight must not replay a change that never reached the file.
    std::erase_if(journal_, ofGeneration);
    std::erase_if(pending_, ofGeneration);
    // Both fields are set before changed() runs, so a listener that looks at the service already
    // finds the problem.
    writeProblem_ = message;
    problemGeneration_ = generation;
    changed();
    failed(message);
    // What the file holds replaces the failed change still shown.
    reload();
}

// ---- Reading --------------------------------------------------------------------------------

void DictationHistoryService::reload() {
    // Counted here and not in the job, so that changes made while the job is still waiting in the
    // queue are journaled as well.
    ++loadsInFlight_;
    const std::int64_t asked = generation_;
    // Shared because std::function needs captures it can copy; the report's destructor runs once
    // the last copy of the job is gone.
    auto report = std::make_shared<LoadReport>(main_, weak_from_this(), asked);
    // The queue being serial, the read sees every change queued before it
    // and none queued after it.
    onQueue([store = store_, state = queueState_, report] {
        try {
            auto contents = store.load();
            state->audio.measure(store);
            const std::int64_t bytes = state->audio.bytes().value_or(0);
            report->report(LoadResult{LoadResult::Read{std::move(contents), bytes}});
        } catch (...) {
            const std::string description = errorDescription(std::current_exception());
            historyLog().error("Cannot read the history: %{public}s", {description});
            report->report(LoadResult{LoadResult::Failed{description}});
        }
    });
}

void DictationHistoryService::loaded(const LoadResult& result, std::int64_t asked) {
    --loadsInFlight_;
    std::vector<Step> replay;
    // With `asked` at 4, steps 3 and 4, journaled for an older read, are skipped because their
    // writes ran before this one; 5 and 6 are replayed.
    std::copy_if(journal_.begin(), journal_.end(), std::back_inserter(replay),
                 [&](const Step& step) { return step.generation > asked; });
    // By generation; a follow-up comes after its change.
    std::stable_sort(replay.begin(), replay.end(),
                     [](const Step& a, const Step& b) { return a.generation < b.generation; });
    // A clear among the replayed changes makes both a failed read and the count of newer lines in
    // the file irrelevant.
    const bool replayClears =
        std::any_of(replay.begin(), replay.end(), [](const Step& step) { return isClear(step.change); });

    if (const auto* failure = std::get_if<LoadResult::Failed>(&result.value)) {
        // A clear under way replaces the file anyway.
        if (!replayClears) {
            // The failure callback fires only when the problem is new, and not on top of a write
            // problem: writeFailed has then already reported and started this very read. The
            // records shown stay as they were.
            const bool wasNew = !readProblem_;
            readProblem_ = "History could not be read (" + failure->description +
                           "); dictations may still be kept on this computer. Clear History deletes them.";
            changed();
            if (wasNew && !writeProblem_) failed(*readProblem_);
        }
    } else {
        const auto& read = std::get<LoadResult::Read>(result.value);
        audioBytes_ = read.audioBytes;
        // The file's contents replace the whole list, so the newer changes must follow in
        // generation order to stay visible.
        records_ = DictationRecordList(read.contents.records);
        for (const auto& step : replay) (void)step.change.apply(records_);
        newerLines_ = replayClears ? 0 : read.contents.newerLines;
        readProblem_.reset();
        changed();
    }

    // While another read is out, the journal has to stay: its `asked` may be lower or its result
    // may lack the same changes.
    if (loadsInFlight_ == 0) {
        journal_.clear();
        // The callbacks are taken out before any is called, so one that calls whenLoaded or reload
        // adds to an empty list and not to the one being walked.
        auto waiters = std::move(loadWaiters_);
        loadWaiters_.clear();
        for (auto& waiter : waiters) waiter();
    }
}

// With no read in flight the callback runs inside this call; otherwise it runs when the last read
// has ended, whether it succeeded or failed.
void DictationHistoryService::whenLoaded(std::function<void()> callback) {
    if (loadsInFlight_ < 1) {
        callback();
    } else {
        loadWaiters_.push_back(std::move(callback));
    }
}

// ---- The changes --------------------------------------------------------------------------------

void DictationHistoryService::add(const DictationRecord& record, std::shared_ptr<DictationAudioRecording> audio) {
    // Both settings from one read of the settings file: every read walks the
    // file's path and reads it, most of what an add costs on this thread.
    const auto settings = defaults_.object();
    // With retention off nothing is queued and the list stays as it is; the recording still has to
    // be discarded, since nobody will finish it.
    if (retentionIn(settings) == HistoryRetention::off) {
        if (audio) audio->discard();
        return;
    }
    if (!keepsAudioIn(settings) && audio) {
        audio->discard();
        audio.reset();
    }
    DictationRecord stored = record;
    // The record is first shown without audio, as its file is not finished yet. The link follows
    // from the queue as LinkAudio.
    stored.audio.reset();
    change(DictationHistoryChange::Add{stored}, "This dictation could not be saved in History.",
           [stored, audio](const DictationHistoryStore& store) -> std::optional<DictationHistoryChange> {
               // Finished here, after every change queued before it.
               std::optional<DictationHistoryStore::FinishedAudio> finished;
               if (audio) finished = audio->finish();
               DictationRecord saved;
               try {
                   saved = store.append(stored, finished);
               } catch (...) {
                   // When the append fails, no record refers to the finished recording, so its
                   // partial file is removed.
                   if (finished) {
                       try {
                           DictationHistoryStore::removeAudioFile(finished->partial, store.env);
                       } catch (const std::exception&) {
                           // Left for the next clean-up.
                       }
                   }
                   // Rethrows the append's error, not one from the removal, whose handler has
                   // ended by now; change turns it into the failure message.
                   throw;
               }
               if (saved.audio) return DictationHistoryChange::LinkAudio{saved.id, *saved.audio};
               return std::nullopt;
           });
}

void DictationHistoryService::update(const DictationRecord& record) {
    change(DictationHistoryChange::Update{record}, "The dictation could not be updated in History.",
           [record](const DictationHistoryStore& store) -> std::optional<DictationHistoryChange> {
               // Another program removed it meanwhile: so does the list.
               if (!store.update(record)) return DictationHistoryChange::Delete{record.id};
               return std::nullopt;
           });
}

void DictationHistoryService::remove(const UUID& id) {
    // The list loses the record at once in change; the store's result is not needed here.
    change(DictationHistoryChange::Delete{id}, "The dictation could not be deleted; it is still kept on this computer.",
           [id](const DictationHistoryStore& store) -> std::optional<DictationHistoryChange> {
               (void)store.remove(id);
               return std::nullopt;
           });
}

void DictationHistoryService::clear() {
    // The clock is copied into the job and read when the clear runs, so the time is that of the
    // write and not of the request, which may have waited behind other jobs.
    change(DictationHistoryChange::Clear{},
           "History could not be cleared; the dictations are still kept on this computer.",
           [now = dependencies_.now](const DictationHistoryStore& store) -> std::optional<DictationHistoryChange> {
               (void)store.clear(now());
               return std::nullopt;
           });
}

void DictationHistoryService::removeAllAudio() {
    change(DictationHistoryChange::RemoveAudio{},
           "The dictations' audio could not be deleted; it is still kept on this computer.",
           [now = dependencies_.now](const DictationHistoryStore& store) -> std::optional<DictationHistoryChange> {
               (void)store.removeAllAudio(now());
               return std::nullopt;
           });
}

// ---- Clean-ups ---------------------------------------------------------------------------------

void DictationHistoryService::sweep(Date now, std::optional<Date> partialsBefore) {
    // Off and forever let nothing grow old enough.
    const Date cutoff = retention().cutoff(now).value_or(Date::min());
    // Without an explicit limit, unfinished audio younger than its lifetime is spared, since it
    // may belong to a recording still going on. start passes the present moment and so reaches
    // back to everything before it.
    const Date partials = partialsBefore.value_or(
        now - std::chrono::seconds(static_cast<std::int64_t>(DictationHistoryStore::partialAudioLifetime)));
    change(DictationHistoryChange::Sweep{cutoff}, "Old dictations could not be removed from History.",
           [cutoff, partials](const DictationHistoryStore& store) -> std::optional<DictationHistoryChange> {
               (void)store.sweep(cutoff, partials);
               return std::nullopt;
           });
    // Queued behind the sweep: brings in what it did to newer lines and the file as a whole.
    reload();
}

void DictationHistoryService::start() {
    const Date now = dependencies_.now();
    // The task below sleeps before its first sweep, so this one covers the start. It also ends in
    // reload, which fills the list for the first time.
    sweep(now, now);
    // A second start replaces the running task instead of adding another.
    stop();
    // Holds the service weakly and takes it only for the moment of a sweep, so the day-long sleep
    // does not keep it alive.
    dailySweep_ = startTask(WorkerPool::current(), [main = main_, service = weak_from_this(),
                              sleep = dependencies_.sleep](std::stop_token token) {
        while (!token.stop_requested()) {
            (void)sleep(dailySweepInterval, token);
            // A cancelled sleep returns like a finished one, so the token decides whether a sweep
            // is due.
            if (token.stop_requested() || service.expired()) return;
            main->post([service, token] {
                // Asked again on the main executor, because stop may have been called after the
                // sweep was posted.
                if (token.stop_requested()) return;
                if (auto self = service.lock()) self->sweep(self->dependencies_.now(), std::nullopt);
            });
        }
    });
}

// May be called repeatedly or before start; with no task there is nothing to cancel.
void DictationHistoryService::stop() {
    if (dailySweep_) dailySweep_->cancel();
    dailySweep_.reset();
}

// ---- Waiting for the writes -------------------------------------------------------------------------

DictationHistoryService::FlushResult DictationHistoryService::flush(double timeout) {
    struct Outcome {
        Mutex mutex;
        ConditionVariable done;
        bool signalled AUREN_GUARDED_BY(mutex) = false;
        bool failed AUREN_GUARDED_BY(mutex) = false;
    };
    // Shared with the job: after a time-out this function returns while the job may still be
    // queued, and the job must not write into a dead stack frame.
    auto outcome = std::make_shared<Outcome>();
    // Being last in the serial queue, this job runs once every earlier write is done. It signals
    // the waiting thread directly instead of through the main executor, so flush does not depend
    // on that executor being free.
    queue_->async([state = queueState_, outcome] {
        {
            MutexLock lock(outcome->mutex);
            outcome->failed = state->failed;
            outcome->signalled = true;
        }
        // Clearing the flag means a failure is handed to one flush only; the next reports just
        // what failed after it.
        state->failed = false;
        outcome->done.notifyAll();
    });
    // No wait for a limit that is not positive; a huge one is a long wait, not an overflow.
    const auto limit = std::chrono::duration<double>(timeout > 0 ? std::min(timeout, 1.0e9) : 0.0);
    // As std::condition_variable::wait_for with a predicate: on the steady
    // clock, the outcome looked at once more when the time is up.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
    MutexLock lock(outcome->mutex);
    // The loop takes care of wake-ups without a signal.
    while (!outcome->signalled) {
        if (outcome->done.waitUntil(lock, deadline) == std::cv_status::timeout) break;
    }
    // The flag decides and not the time-out status, so a job that finished right at the deadline
    // still counts.
    if (!outcome->signalled) return FlushResult::timedOut;
    return outcome->failed ? FlushResult::failed : FlushResult::written;
}

void DictationHistoryService::flushed(std::function<void()> then) {
    // Passes through the queue first, so `then` is posted to the main executor behind the outcomes
    // of all writes queued before it. The lambda is mutable because it moves `then` onward.
    queue_->async([main = main_, then = std::move(then)]() mutable { main->post(std::move(then)); });
}

}  // namespace auren
