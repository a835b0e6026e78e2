#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Dictation/DictationHistoryChange.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/DictationRecordList.hpp"
#include "AurenCore/Dictation/HistoryRetention.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "AurenStorage/UserStores/HistoryAudioUsage.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// A dictation's recording, handed to the history with its dictation. The
// dictation audio writer records into the store's partialAudioURL(id).
class DictationAudioRecording {
public:
    virtual ~DictationAudioRecording() = default;
    // Ends the recording and hands over the finished partial file with its
    // length; nothing when there is no usable audio (the recording has then
    // removed its file itself).
    virtual std::optional<DictationHistoryStore::FinishedAudio> finish() = 0;
    // Ends the recording and removes its file.
    virtual void discard() = 0;
};

struct DictationHistoryServiceDependencies {
    // The wall clock; called on the main executor and on the history queue.
    std::function<Date()> now;
    // The wait of the daily clean-up: until `duration` has passed on the boot
    // clock (true) or `token` is stopped (false).
    std::function<bool(BootClock::duration, std::stop_token)> sleep;

    static DictationHistoryServiceDependencies live();
};

// The app's view of the dictation history. The records are kept in memory
// and every change shows there at once; the store work runs afterwards, in
// order, on one serial queue ("ca.tavaro.auren.history"), so the interface
// never waits for the disk. Results come back to the main executor, where
// all of the service's state lives: every public member must be called there.
//
// Changes made while a read is in flight are replayed onto that read's result
// (generations order them), so a reload never hides a change still under way.
// A failed write becomes one sentence in `problem`, handed to `onFailure`, and
// the records are read again from the file.
//
// The work on the queue makes its file steps through the environment of the
// store it is given (DictationHistoryStore::env).
class DictationHistoryService : public std::enable_shared_from_this<DictationHistoryService> {
public:
    enum class FlushResult { written, failed, timedOut };

    static constexpr std::string_view queueLabel = "ca.tavaro.auren.history";
    // The pause of the daily clean-up.
    static constexpr std::chrono::seconds dailySweepInterval{86400};

    // Reads nothing. Completions are posted to `main`.
    static std::shared_ptr<DictationHistoryService> make(
        DictationHistoryStore store, UserDefaults defaults, std::shared_ptr<Executor> main,
        DictationHistoryServiceDependencies dependencies = DictationHistoryServiceDependencies::live());

    // Runs the store work already queued, then ends the queue.
    ~DictationHistoryService();
    DictationHistoryService(const DictationHistoryService&) = delete;
    DictationHistoryService& operator=(const DictationHistoryService&) = delete;

    // Runs a clean-up at once (every partial recording older than now goes)
    // and starts the daily clean-up; a second start replaces it.
    void start();
    // Cancels the daily clean-up.
    void stop();

    // Removes dictations older than the retention allows, audio that nothing
    // keeps and partial recordings last changed before `partialsBefore` (an
    // hour before `now` when absent), then reloads.
    void sweep(Date now, std::optional<Date> partialsBefore);

    // Blocks the calling thread until every change queued so far has been
    // carried out, at most `timeout` seconds: failed when a write failed
    // since the last flush, written otherwise, or timedOut.
    FlushResult flush(double timeout);
    // Runs `then` on the main executor once everything queued so far has run.
    void flushed(std::function<void()> then);

    // Runs `callback` at once when no read is in flight, else once the reads
    // in flight have been applied.
    void whenLoaded(std::function<void()> callback);

    // Reads the file again and replaces the records, keeping changes made meanwhile.
    void reload();

    // Keeps a finished dictation (without its audio at first; the link is
    // added once the write reports back) as the settings allow: with history
    // off the recording is discarded and nothing is kept; without kept audio
    // the recording is discarded and the text kept.
    void add(const DictationRecord& record, std::shared_ptr<DictationAudioRecording> audio);
    // Replaces a kept dictation with the same id; its audio link never changes this way.
    void update(const DictationRecord& record);
    // Removes one dictation and its audio.
    void remove(const UUID& id);
    // Removes every dictation and all audio.
    void clear();
    // Removes all kept audio and the dictations' links to it.
    void removeAllAudio();

    // ---- What the interface shows ----
    const DictationHistoryStore& store() const noexcept { return store_; }
    const std::vector<DictationRecord>& records() const noexcept { return records_.records(); }
    std::int64_t newerLines() const noexcept { return newerLines_; }
    std::int64_t keptCount() const noexcept { return static_cast<std::int64_t>(records_.size()) + newerLines_; }
    const std::optional<std::string>& writeProblem() const noexcept { return writeProblem_; }
    const std::optional<std::string>& readProblem() const noexcept { return readProblem_; }
    bool unreadable() const noexcept { return readProblem_.has_value(); }
    // The write problem first, else the read problem.
    std::optional<std::string> problem() const { return writeProblem_ ? writeProblem_ : readProblem_; }
    // The bytes of the audio folder as last measured; absent before the first
    // read or write. A read lists the whole folder; a write measures only the
    // files of the dictations it touched.
    std::optional<std::int64_t> audioBytes() const noexcept { return audioBytes_; }

    // ---- Settings, read from and written to the defaults at every access ----
    // "historyRetention": a missing or unknown value reads as 30 days.
    HistoryRetention retention() const;
    void setRetention(HistoryRetention retention);
    // "historyKeepAudio": anything but a stored Boolean reads as true.
    bool keepsAudio() const;
    void setKeepsAudio(bool keeps);
    // False with history off, else keepsAudio().
    bool recordsAudio() const;

    // Called after every change of what the service shows.
    std::function<void()> onChange;
    // Called with each new problem.
    std::function<void(const std::string&)> onFailure;

private:
    struct Step {
        std::int64_t generation = 0;
        DictationHistoryChange change;
    };
    // Touched only on the queue.
    struct QueueState {
        bool failed = false;
        HistoryAudioUsage audio;
    };
    struct LoadResult;
    class LoadReport;
    using StoreWork = std::function<std::optional<DictationHistoryChange>(const DictationHistoryStore&)>;

    DictationHistoryService(DictationHistoryStore store, UserDefaults defaults, std::shared_ptr<Executor> main,
                            DictationHistoryServiceDependencies dependencies);

    void change(DictationHistoryChange change, std::string failure, StoreWork work);
    void writeSucceeded(std::int64_t generation, const DictationHistoryChange& change,
                        const std::optional<DictationHistoryChange>& followUp, std::int64_t measuredBytes);
    void writeFailed(std::int64_t generation, const std::string& message);
    void loaded(const LoadResult& result, std::int64_t asked);
    void changed() const;
    void failed(const std::string& message) const;
    // Runs `job` on the queue.
    void onQueue(std::function<void()> job);

    const DictationHistoryStore store_;
    const UserDefaults defaults_;
    const std::shared_ptr<Executor> main_;
    const DictationHistoryServiceDependencies dependencies_;
    const std::shared_ptr<QueueState> queueState_ = std::make_shared<QueueState>();

    DictationRecordList records_;
    std::int64_t newerLines_ = 0;
    std::optional<std::string> writeProblem_;
    std::optional<std::string> readProblem_;
    std::optional<std::int64_t> problemGeneration_;
    std::int64_t generation_ = 0;
    std::vector<Step> journal_;
    std::vector<Step> pending_;
    std::int64_t loadsInFlight_ = 0;
    std::vector<std::function<void()>> loadWaiters_;
    std::optional<TaskHandle<void>> dailySweep_;
    std::optional<std::int64_t> audioBytes_;

    // Last, so that it is ended (running the work already queued) first.
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace auren
