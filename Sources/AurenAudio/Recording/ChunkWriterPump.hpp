#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenAudio/Recording/ChunkWriterBatch.hpp"
#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

class AudioChunkWriter;

// Stands between the code that receives captured audio and the chunk writer,
// whose operations take as long as the disk needs. Producers hand frames, gap
// marks and close requests over with calls that never wait for the disk; one
// runner drains them into the writer, one item at a time, in the order they
// came. Memory a slow disk can cost is bounded per track: a frame that would
// take its track's unwritten audio over `capacitySeconds` is refused, and the
// first refusal of a run is recorded as an "overflow" gap of that track. The
// first writer failure stops the pump for good.
//
// Frames are written in batches: the runner is woken once the frames queued
// since it last emptied the queue make a batch (ChunkWriterBatch: ten
// frames, or a second of audio for each of their tracks on average), and at
// once for anything else (a gap, unavailable tails, a close, the finish). A
// recording's buffers thus cost the writer about one wake-up a second of
// audio rather than one a buffer.
//
// Every operation may be called from any thread. One lock guards the state;
// it is held only for short sections and never while the writer runs. The
// runner sleeps on a plain condition variable: a producer's wake-up costs the
// runner one wake-up, with no second lock of the variable's own for the two
// threads to meet on.
class ChunkWriterPump {
public:
    // The operations the pump uses of the chunk writer.
    struct Writer {
        std::function<void(const CapturedAudio&)> append;
        std::function<void(const std::string& track, const GapReason&)> noteGap;
        std::function<void(const std::set<std::string>& tracks, double at)> recordUnavailableTails;
        std::function<void(const GapReason&)> closeAll;

        static Writer of(std::shared_ptr<AudioChunkWriter> writer);
    };

    // A capacity that is not finite and above 0 means 60 seconds.
    ChunkWriterPump(Writer writer, double capacitySeconds);
    ChunkWriterPump(const ChunkWriterPump&) = delete;
    ChunkWriterPump& operator=(const ChunkWriterPump&) = delete;

    double capacitySeconds() const noexcept { return capacitySeconds_; }

    // Queues the frame; false when its track is over capacity, after
    // finish(), or once the pump has failed. Never waits.
    bool push(const CapturedAudio& audio);
    // Queues a gap mark for the track (also after finish()); ignored once failed.
    void noteGap(const std::string& track, const GapReason& reason);
    // Queues one unavailable-tails item; ignored for an empty set, after
    // finish() and once failed.
    void noteUnavailableTails(const std::set<std::string>& tracks, double at);
    // Seconds of audio queued and not yet written, for tracks that have any.
    std::map<std::string, double> backlogSeconds() const;

    // Queues a close-all marker behind everything queued so far and returns
    // once the writer has carried it out. Throws AurenError::io: "The audio
    // writer has stopped." when the pump has failed or its runner has ended,
    // or the failure's text when the writer fails meanwhile.
    void closeAll(const GapReason& expectingGap);

    // The runner; exactly one per pump. Returns once finish() was called and
    // the queue is empty; throws the writer's error, or CancellationError
    // when `stop` is requested while it waits for work.
    void run(std::stop_token stop);

    // No more frames; the runner ends once it has written what is queued.
    void finish();

private:
    struct FrameItem {
        CapturedAudio audio;
    };
    struct GapItem {
        std::string track;
        GapReason reason;
    };
    struct TailsItem {
        std::set<std::string> tracks;
        double at;
    };
    struct CloseAllItem {
        GapReason reason;
        std::uint64_t marker;
    };
    using Item = std::variant<FrameItem, GapItem, TailsItem, CloseAllItem>;

    // Called with the lock held: the next item, or nothing when drained.
    std::optional<Item> next() AUREN_REQUIRES(mutex_);
    // Called with the lock held: whether the runner has work to wake for.
    bool due() const AUREN_REQUIRES(mutex_);
    void process(Item& item);
    void fail(const std::string& message);

    const Writer writer_;
    const double capacitySeconds_;

    mutable Mutex mutex_;
    ConditionVariable wake_;        // the runner waits for work
    ConditionVariable closed_;      // closeAll callers wait for their marker
    std::vector<Item> queue_ AUREN_GUARDED_BY(mutex_);
    std::size_t head_ AUREN_GUARDED_BY(mutex_) = 0;
    std::map<std::string, double> queuedSeconds_ AUREN_GUARDED_BY(mutex_);
    // the frames queued since the runner last found the queue empty
    ChunkWriterBatch unbatched_ AUREN_GUARDED_BY(mutex_);
    bool urgent_ AUREN_GUARDED_BY(mutex_) = false;  // an item other than a frame is queued
    std::set<std::string> dropping_ AUREN_GUARDED_BY(mutex_);
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;
    bool runnerEnded_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<std::string> failure_ AUREN_GUARDED_BY(mutex_);
    std::uint64_t nextMarker_ AUREN_GUARDED_BY(mutex_) = 0;
    std::uint64_t completedMarker_ AUREN_GUARDED_BY(mutex_) = 0;
};

}  // namespace auren
