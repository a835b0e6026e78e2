/*
 * Hands updates from writing threads to one coroutine reader through a queue guarded by a mutex. A
 * reader that finds the queue empty leaves a resolver behind; the next accepted write, or the
 * finish, takes it and wakes the reader, which then looks at the queue again.
 */
#include "AurenDictation/Controller/DictationUpdateStream.hpp"

#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

bool DictationUpdateStream::write(TranscriptUpdate update) {
    std::optional<Resolver<void>> reader;
    {
        MutexLock lock(mutex_);
        if (!open_ || finished_ || waiting_.size() >= capacity) return false;
        waiting_.push_back(std::move(update));
        reader = std::exchange(reader_, std::nullopt);
    }
    // Resolved outside the lock, because the reader it wakes takes the same mutex.
    if (reader) reader->resolve();
    return true;
}

void DictationUpdateStream::open() {
    MutexLock lock(mutex_);
    open_ = true;
}

void DictationUpdateStream::finish() {
    std::optional<Resolver<void>> reader;
    {
        MutexLock lock(mutex_);
        finished_ = true;
        reader = std::exchange(reader_, std::nullopt);
    }
    if (reader) reader->resolve();
}

Task<std::optional<TranscriptUpdate>> DictationUpdateStream::next(std::shared_ptr<DictationUpdateStream> stream) {
    while (true) {
        std::optional<Pending<void>> wake;
        {
            MutexLock lock(stream->mutex_);
            if (!stream->waiting_.empty()) {
                TranscriptUpdate update = std::move(stream->waiting_.front());
                stream->waiting_.pop_front();
                co_return update;
            }
            // Checked only after the queue, so updates accepted before the end are still
            // delivered.
            if (stream->finished_) co_return std::nullopt;
            auto made = makePending<void>();
            // Stored under the same lock that saw the queue empty, so no write can slip in between
            // and leave the reader asleep.
            stream->reader_.emplace(std::move(made.first));
            wake.emplace(std::move(made.second));
        }
        co_await std::move(*wake);
    }
}

}  // namespace auren
