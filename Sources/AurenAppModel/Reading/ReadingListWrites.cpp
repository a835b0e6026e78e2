/*
 * Each write is numbered and its entries copied on the main executor; the job runs on the queue
 * and its result is posted back to `apply`, which uses the numbers to drop late ones. `saveNow`
 * shares the numbers and the queue, but blocks for the result and applies it itself.
 * `holdingWrites_` counts the holds: while it is above zero `save` only sets a flag, and
 * coroutines wait in `heldWaiters_` until `releaseWrites`.
 */
#include "AurenAppModel/Reading/ReadingListWrites.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

std::shared_ptr<ReadingListWrites> ReadingListWrites::make(Request request) {
    // Owned by a shared pointer from the start, as `shared_from_this` and `weak_from_this` need.
    return std::shared_ptr<ReadingListWrites>(new ReadingListWrites(std::move(request)));
}

ReadingListWrites::ReadingListWrites(Request request)
    : main_(request.main),
      state_(std::move(request.state)),
      saveList_(std::move(request.saveList)),
      awaitSave_(request.awaitSave ? std::move(request.awaitSave)
                                   : AwaitSave([](std::counting_semaphore<>& done, std::chrono::seconds limit) {
                                         return done.try_acquire_for(limit);
                                     })),
      changed_(std::move(request.changed)),
      writes_(std::make_unique<SerialQueue>("Murmel.ReadingIndex")) {
    // Queued first, so the thread has its name before any write. Linux allows 15 characters; this
    // has 13.
    writes_->async([] { pthread_setname_np(pthread_self(), "auren-rdindex"); });
}

// The weak pointers have expired by now: results posted from here on skip `apply`, but their
// `done` is still called.
ReadingListWrites::~ReadingListWrites() { writes_.reset(); }

void ReadingListWrites::save() {
    if (holdingWrites_ > 0) {
        // No entries are copied yet: three saves during a hold become one write of the list as it
        // is at release.
        heldSave_ = true;
        return;
    }
    enqueueWrite(true, false, {});
}

void ReadingListWrites::enqueueWrite(bool saving, bool growing, std::function<void(bool written)> done) {
    // A list that may not be written still gets a number and a job, so `done` is called in its
    // turn, with false.
    const bool effective = saving && state_->writable;
    std::function<WriteResult()> job = writeWork(effective, growing, state_->all);
    const std::int64_t number = ++writeSequence_;
    writes_->async([job = std::move(job), number, effective, done = std::move(done), main = main_,
                    weak = weak_from_this()]() mutable {
        WriteResult result = job();
        // Without the main executor the result is dropped and `done` is not called.
        const auto executor = main.lock();
        if (!executor) return;
        executor->post([result = std::move(result), number, effective, done = std::move(done), weak] {
            if (const auto self = weak.lock()) self->apply(result, number);
            if (done) done(!result.failure && effective);
        });
    });
}

std::function<ReadingListWrites::WriteResult()> ReadingListWrites::writeWork(bool saving, bool growing,
                                                                             std::vector<ReadingEntry> entries) const {
    // Captures no `this`, so the job can run while the object is changed or destroyed.
    return [saving, growing, entries = std::move(entries), saveList = saveList_]() -> WriteResult {
        if (!saving) return {};
        try {
            saveList(entries, growing);
            return {};
        } catch (const std::exception& error) {
            return {error.what()};
        } catch (...) {
            return {"an unknown error occurred."};
        }
    };
}

void ReadingListWrites::apply(const WriteResult& result, std::int64_t sequence) {
    // If `saveNow` applied number 5 while the result of 4 was still on its way, 4 is dropped when
    // it arrives.
    if (appliedSequence_ >= sequence) return;
    const std::optional<std::string> before = state_->notice;
    appliedSequence_ = sequence;
    if (result.failure) {
        lastSaveFailed_ = true;
        state_->notice = std::string(failurePrefix) + *result.failure;
    } else if (lastSaveFailed_) {
        lastSaveFailed_ = false;
        // Another notice may have replaced the failure since, and must stay. The text is
        // `failurePrefix` without its final space; the two must change together.
        if (state_->notice && state_->notice->starts_with("The Reading list could not be saved:")) {
            state_->notice.reset();
        }
    }
    // A repeated failure with the same reason leaves the notice equal and tells nobody.
    if (state_->notice != before && changed_) changed_();
}

Task<bool> ReadingListWrites::saved(bool growing, bool holding) { return savedIn(shared_from_this(), growing, holding); }

Task<bool> ReadingListWrites::savedIn(std::shared_ptr<ReadingListWrites> self, bool growing, bool holding) {
    // A caller that holds the writes must pass `holding`, or it would wait for its own hold.
    if (!holding) co_await whileHeldIn(self);
    auto made = makePending<bool>();
    self->enqueueWrite(true, growing, [resolver = std::move(made.first)](bool written) { resolver.resolve(written); });
    co_return co_await std::move(made.second);
}

Task<void> ReadingListWrites::hold() { return holdIn(shared_from_this()); }

Task<void> ReadingListWrites::holdIn(std::shared_ptr<ReadingListWrites> self) {
    co_await whileHeldIn(self);
    self->holdingWrites_ += 1;
}

Task<void> ReadingListWrites::whileHeld() { return whileHeldIn(shared_from_this()); }

Task<void> ReadingListWrites::whileHeldIn(std::shared_ptr<ReadingListWrites> self) {
    // Checked again after each wake, as another waiter may have taken a hold meanwhile.
    while (self->holdingWrites_ > 0) {
        auto made = makePending<void>();
        self->heldWaiters_.push_back(std::move(made.first));
        co_await std::move(made.second);
    }
}

// Must be called once for each completed `hold`.
void ReadingListWrites::releaseWrites() {
    holdingWrites_ -= 1;
    if (holdingWrites_ > 0) return;
    if (heldSave_) {
        heldSave_ = false;
        // Queued before the waiters wake, so this write comes ahead of those they ask for.
        enqueueWrite(true, false, {});
    }
    // Emptied first, since a woken waiter may add itself again while the loop runs.
    std::vector<Resolver<void>> waiters = std::exchange(heldWaiters_, {});
    for (const Resolver<void>& waiter : waiters) waiter.resolve();
}

// Does not wait for a hold. The limit also covers the writes queued earlier, which run first.
bool ReadingListWrites::saveNow() {
    if (!state_->writable) return false;
    std::vector<ReadingEntry> entries;
    for (const ReadingEntry& entry : state_->all)
        if (!state_->pendingAdditions.contains(entry.id)) entries.push_back(entry);
    const std::int64_t number = ++writeSequence_;
    // Shared, because the job may still use it after the wait has given up.
    const auto outcome = std::make_shared<SaveOutcome>();
    writes_->async([outcome, job = writeWork(true, false, std::move(entries))] {
        WriteResult result = job();
        {
            MutexLock locked(outcome->lock);
            outcome->result = std::move(result);
        }
        // Signalled only once the result is stored, so a woken waiter finds it.
        outcome->done.release();
    });
    std::optional<WriteResult> result;
    if (awaitSave_(outcome->done, quitSaveLimit)) {
        MutexLock locked(outcome->lock);
        result = outcome->result;
    }
    // A timeout counts as a failure, but the job is not cancelled and may still write the list.
    if (!result) result = WriteResult{std::string(noAnswer)};
    apply(*result, number);
    return !result->failure;
}

}  // namespace auren
