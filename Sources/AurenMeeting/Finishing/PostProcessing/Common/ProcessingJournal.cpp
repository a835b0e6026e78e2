/*
 * Keeps one run's record in memory and mirrors it to disk. The run calls begin first, then
 * progress and update; both of these change the record under the mutex and share one write routine
 * that absorbs failures, while begin lets them through.
 */
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

namespace {

const Log& processingJournalLog() {
    static const Log log("postprocess");
    return log;
}

// Same stage, same track (both absent counts as the same) and same message.
bool onlyFractionMoved(const std::optional<PostProcessingProgress>& previous, const PostProcessingProgress& next) {
    return previous && previous->stage == next.stage && previous->track == next.track &&
           previous->message == next.message;
}

}  // namespace

ProcessingJournal::Effects ProcessingJournal::Effects::live(const SystemEnv& env) {
    // The lambdas hold `env` by reference, so it must outlive the journal that uses these effects.
    return Effects{
        [&env](const PostProcessingRecord& record, const std::filesystem::path& url, std::uint16_t permissions) {
            AtomicFile::writeJSON(nlohmann::json(record), url, permissions, env);
        },
        [&env] { return env.bootNow(); },
        [&env] { return env.wallNow(); }};
}

ProcessingJournal::ProcessingJournal(const std::filesystem::path& session, PostProcessingRecord record,
                                     Forward forward, Effects effects)
    : url_(session / "postprocess.json"),
      forward_(std::move(forward)),
      effects_(std::move(effects)),
      record_(std::move(record)) {}

void ProcessingJournal::begin() {
    MutexLock lock(mutex_);
    const auto now = effects_.clock();
    effects_.write(record_, url_, permissions);
    // Set only after a successful write; if begin throws, no throttle window has started.
    lastWrite_ = now;
}

void ProcessingJournal::progress(const PostProcessingProgress& progress) {
    // Runs before the lock is taken, so the callback may call back into the journal without
    // deadlock.
    if (forward_) forward_(progress);
    MutexLock lock(mutex_);
    // Has to be compared before the next line overwrites the old progress.
    const bool fractionOnly = onlyFractionMoved(record_.progress, progress);
    record_.progress = progress;
    record_.updatedAt = effects_.now();
    const auto now = effects_.clock();
    // After a write at 1000 ms, a fraction at 1200 ms stays in memory and one at 1250 ms is
    // written. No timer flushes a held-back fraction; it waits for the next write.
    if (lastWrite_ && now - *lastWrite_ < throttle && fractionOnly) return;
    write(now);
}

void ProcessingJournal::update(const std::function<void(PostProcessingRecord&)>& change) {
    MutexLock lock(mutex_);
    // Runs under the mutex, so `change` must not call the journal's own methods.
    change(record_);
    record_.updatedAt = effects_.now();
    write(effects_.clock());
}

PostProcessingRecord ProcessingJournal::currentRecord() const {
    MutexLock lock(mutex_);
    return record_;
}

void ProcessingJournal::write(BootClock::time_point now) {
    try {
        effects_.write(record_, url_, permissions);
        lastWrite_ = now;
    } catch (...) {
        if (loggedFailure_) return;
        loggedFailure_ = true;
        processingJournalLog().error("Cannot update postprocess.json: %{private}s",
                                     {errorDescription(std::current_exception())});
    }
}

}  // namespace auren
