#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/ClosableQueue.hpp"

namespace auren {

// The frames of one capture, from the audio threads to one reader. It keeps
// at most `capacity` unread frames: when full, the newest frame is the one
// refused. It ends once, normally or with an error; frames queued before the
// end are still read, then the reader sees the end (or the error).
class CapturedAudioStream {
public:
    enum class Offer { accepted, full, terminated };

    explicit CapturedAudioStream(int capacity) : frames_(capacity < 0 ? 0 : static_cast<std::size_t>(capacity)) {}

    CapturedAudioStream(const CapturedAudioStream&) = delete;
    CapturedAudioStream& operator=(const CapturedAudioStream&) = delete;

    // Producer side; never waits.
    Offer offer(CapturedAudio frame);
    // Ends the stream; only the first ending counts. Answers whether this one did.
    bool finish();
    bool finish(std::exception_ptr error);

    // Reader side: the next frame, waiting for one; nothing once the stream
    // ended normally; rethrows the error of an ending with one. Throws
    // CancellationError when `stop` is requested while waiting.
    std::optional<CapturedAudio> next(std::stop_token stop = {});

    // From now on hands every frame offered straight to `sink`, on the
    // offering thread, and accepts it; the frames queued before are handed
    // over first, by this call. An empty sink queues frames again. Once the
    // stream has ended nothing more is handed over, and when finish() returns
    // no hand-over is under way. The sink must not call into this stream.
    void forward(std::function<void(CapturedAudio)> sink);

    // The frames waiting to be read.
    std::size_t queued() const;
    bool isFinished() const;

private:
    ClosableQueue<CapturedAudio> frames_;
    // Held while a frame is handed over or the stream ends, so that no frame
    // passes the end.
    Mutex forwarding_;
    std::function<void(CapturedAudio)> sink_ AUREN_GUARDED_BY(forwarding_);
};

}  // namespace auren
