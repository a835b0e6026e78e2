#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Transcript/TranscriptUpdate.hpp"

namespace auren {

// The recognizer's updates on their way to the controller: written from any
// thread, read by one task in arrival order. Writes count only once the
// stream is open: one before that (the session's update while it is still
// being opened) is dropped at once, however late its reader wakes. At most
// `capacity` wait unread; a write beyond that, or after the end, is dropped
// (the oldest are kept).
class DictationUpdateStream {
public:
    static constexpr std::size_t capacity = 256;

    // False when the update was dropped.
    bool write(TranscriptUpdate update);
    // Takes writes from now on.
    void open();
    // Ends the stream: the reader gets what waits, then none.
    void finish();

    // The next update, or none once the stream has ended and nothing waits.
    static Task<std::optional<TranscriptUpdate>> next(std::shared_ptr<DictationUpdateStream> stream);

private:
    Mutex mutex_;
    std::deque<TranscriptUpdate> waiting_ AUREN_GUARDED_BY(mutex_);
    bool open_ AUREN_GUARDED_BY(mutex_) = false;
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<Resolver<void>> reader_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
