#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/ReadingListState.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// Brings the Reading list to disk: every write is the whole list as it was
// when the write was asked for, run on one serial queue in the order asked,
// its result applied on the main executor in that order (a result older
// than one applied is dropped). A failed write shows as the list's notice
// until a later one succeeds. Adding and deleting hold the writes: saves
// asked for meanwhile become one write when the hold ends. At quit the list
// is written synchronously, within `quitSaveLimit`. Used on the main
// executor, but for the jobs it runs on its queue.
class ReadingListWrites : public std::enable_shared_from_this<ReadingListWrites> {
public:
    // What one write found: none when it wrote the list or had nothing to
    // write, else the reason.
    struct WriteResult {
        std::optional<std::string> failure;

        bool operator==(const WriteResult&) const = default;
    };

    // One synchronous save, shared by the write queue and the waiting thread.
    struct SaveOutcome {
        std::counting_semaphore<> done{0};
        Mutex lock;
        std::optional<WriteResult> result AUREN_GUARDED_BY(lock);
    };

    static constexpr std::chrono::seconds quitSaveLimit{10};
    static constexpr std::string_view failurePrefix = "The Reading list could not be saved: ";
    static constexpr std::string_view noAnswer = "its folder did not answer in time.";

    // Writes the list; throws with the reason. Runs on the write queue.
    using SaveList = std::function<void(const std::vector<ReadingEntry>& entries, bool growing)>;
    // Waits for a synchronous save's signal for at most the limit; true
    // when it came.
    using AwaitSave = std::function<bool(std::counting_semaphore<>& done, std::chrono::seconds limit)>;

    struct Request {
        std::shared_ptr<Executor> main;
        std::shared_ptr<ReadingListState> state;
        SaveList saveList;
        // Default: try_acquire_for.
        AwaitSave awaitSave{};
        // The list or its notice changed.
        std::function<void()> changed{};
    };

    static std::shared_ptr<ReadingListWrites> make(Request request);
    ~ReadingListWrites();
    ReadingListWrites(const ReadingListWrites&) = delete;
    ReadingListWrites& operator=(const ReadingListWrites&) = delete;

    // Asks for the list to be written; folded into one write while held.
    void save();
    // Queues one write of the list as it is now. `done` (on the main
    // executor, after the result was applied, stale or not) is told whether
    // the list was written.
    void enqueueWrite(bool saving, bool growing, std::function<void(bool written)> done);
    // The job of one write: thread-safe, touching only the entries it got
    // and the save step.
    std::function<WriteResult()> writeWork(bool saving, bool growing, std::vector<ReadingEntry> entries) const;
    // Applies the result of write number `sequence`, unless a newer one was.
    void apply(const WriteResult& result, std::int64_t sequence);
    // Queues a write and answers whether the list was written; without
    // `holding` it first waits for a hold to end.
    Task<bool> saved(bool growing, bool holding);
    // Waits until nobody holds the writes, then holds them.
    Task<void> hold();
    // Waits until nobody holds the writes.
    Task<void> whileHeld();
    // Ends one hold: the saves asked for during it become one write, then
    // the waiters are woken in arrival order.
    void releaseWrites();
    // Writes the list (without the readings still being added) and waits up
    // to `quitSaveLimit`; true when it was written in time.
    bool saveNow();

    std::int64_t writeSequence() const noexcept { return writeSequence_; }
    std::int64_t appliedSequence() const noexcept { return appliedSequence_; }
    bool lastSaveFailed() const noexcept { return lastSaveFailed_; }
    int holdingWrites() const noexcept { return holdingWrites_; }
    bool heldSave() const noexcept { return heldSave_; }

private:
    explicit ReadingListWrites(Request request);

    static Task<bool> savedIn(std::shared_ptr<ReadingListWrites> self, bool growing, bool holding);
    static Task<void> holdIn(std::shared_ptr<ReadingListWrites> self);
    static Task<void> whileHeldIn(std::shared_ptr<ReadingListWrites> self);

    const std::weak_ptr<Executor> main_;
    const std::shared_ptr<ReadingListState> state_;
    const SaveList saveList_;
    const AwaitSave awaitSave_;
    const std::function<void()> changed_;
    std::int64_t writeSequence_ = 0;
    std::int64_t appliedSequence_ = 0;
    bool lastSaveFailed_ = false;
    int holdingWrites_ = 0;
    bool heldSave_ = false;
    std::vector<Resolver<void>> heldWaiters_;
    // "Murmel.ReadingIndex", its thread "auren-rdindex"; last, so that it
    // finishes its jobs before the rest goes.
    std::unique_ptr<SerialQueue> writes_;
};

}  // namespace auren
