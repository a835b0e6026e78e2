/*
 * Carries captured audio from producers to the chunk writer through one ordered queue, with the
 * runner as the only thread that calls the writer. Producers append items under the lock and wake
 * the runner only when due() says so; run() takes items with next() and hands each to process()
 * with the lock released. A frame's seconds count as backlog from push() until its append has
 * ended, and that sum decides which later frames are refused. Numbered markers let closeAll()
 * callers wait for their own place in the queue. The first error passes through fail(), which
 * empties the queue and releases those callers.
 */
#include "AurenAudio/Recording/ChunkWriterPump.hpp"

#include <cmath>
#include <exception>
#include <utility>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Recording/CaptureLog.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

AurenError stopped() { return AurenError::io("The audio writer has stopped."); }

}  // namespace

// Each function holds its own share of the writer, so the writer lives at least as long as the
// pump that keeps them.
ChunkWriterPump::Writer ChunkWriterPump::Writer::of(std::shared_ptr<AudioChunkWriter> writer) {
    return Writer{
        [writer](const CapturedAudio& audio) { writer->append(audio); },
        [writer](const std::string& track, const GapReason& reason) { writer->noteGap(track, reason); },
        [writer](const std::set<std::string>& tracks, double at) { writer->recordUnavailableTails(tracks, at); },
        [writer](const GapReason& reason) { writer->closeAll(reason); },
    };
}

ChunkWriterPump::ChunkWriterPump(Writer writer, double capacitySeconds)
    : writer_(std::move(writer)),
      capacitySeconds_(std::isfinite(capacitySeconds) && capacitySeconds > 0 ? capacitySeconds : 60) {}

bool ChunkWriterPump::push(const CapturedAudio& audio) {
    const double seconds = audio.frame.duration();
    bool accepted = false;
    {
        MutexLock lock(mutex_);
        if (failure_ || finished_) return false;
        const auto queued = queuedSeconds_.find(audio.track);
        // With a capacity of 60 s and 59.95 s queued, a 0.1 s frame would make 60.05 s and is
        // refused, while one that lands exactly on 60 s is taken. On an empty backlog even a 90 s
        // frame passes, since refusing it could never be made good by waiting.
        const double backlog = queued == queuedSeconds_.end() ? 0 : queued->second;
        // A frame that finds its track's backlog empty is always taken.
        accepted = !(backlog > 0 && capacitySeconds_ < backlog + seconds);
        if (accepted) {
            // An accepted frame ends the run of refusals, so the next refusal queues a new gap
            // mark.
            dropping_.erase(audio.track);
            queuedSeconds_[audio.track] = backlog + seconds;
            queue_.emplace_back(std::in_place_type<FrameItem>, audio);
            unbatched_.add(audio.track, seconds);
        } else if (dropping_.insert(audio.track).second) {
            // The first refusal of a run is the track's overflow gap.
            queue_.emplace_back(std::in_place_type<GapItem>, audio.track, GapReason::overflow);
            urgent_ = true;
        }
        // Frames short of a batch stay queued without a wake-up; a later push, marker or finish()
        // brings the runner to them.
        if (!due()) return accepted;
    }
    wake_.notifyOne();
    return accepted;
}

void ChunkWriterPump::noteGap(const std::string& track, const GapReason& reason) {
    {
        MutexLock lock(mutex_);
        if (failure_) return;
        queue_.push_back(GapItem{track, reason});
        urgent_ = true;
    }
    wake_.notifyOne();
}

void ChunkWriterPump::noteUnavailableTails(const std::set<std::string>& tracks, double at) {
    if (tracks.empty()) return;
    {
        MutexLock lock(mutex_);
        if (failure_ || finished_) return;
        queue_.push_back(TailsItem{tracks, at});
        urgent_ = true;
    }
    wake_.notifyOne();
}

std::map<std::string, double> ChunkWriterPump::backlogSeconds() const {
    MutexLock lock(mutex_);
    std::map<std::string, double> backlog;
    for (const auto& [track, seconds] : queuedSeconds_) {
        // process() leaves a written-out track in the map at 0, so those entries are skipped here.
        if (seconds > 0) backlog.emplace(track, seconds);
    }
    return backlog;
}

void ChunkWriterPump::finish() {
    {
        MutexLock lock(mutex_);
        finished_ = true;
    }
    wake_.notifyOne();
}

void ChunkWriterPump::closeAll(const GapReason& expectingGap) {
    MutexLock lock(mutex_);
    // Nothing would ever carry out a marker queued now.
    if (failure_ || runnerEnded_) throw stopped();
    // Numbered and queued under one hold of the lock, so markers are carried out in rising order
    // and a single completed number answers for every caller.
    const std::uint64_t marker = ++nextMarker_;
    queue_.push_back(CloseAllItem{expectingGap, marker});
    urgent_ = true;
    wake_.notifyOne();
    while (completedMarker_ < marker && !failure_ && !runnerEnded_) closed_.wait(lock);
    // Looked at before the failure: a close that was carried out counts as done even if a later
    // item failed before this thread woke.
    if (completedMarker_ >= marker) return;
    if (failure_) throw AurenError::io(*failure_);
    throw stopped();
}

// Items are taken by moving head_ forward rather than erasing at the front, which would shift the
// whole vector each time.
std::optional<ChunkWriterPump::Item> ChunkWriterPump::next() {
    if (head_ < queue_.size()) {
        const std::size_t taken = head_++;
        Item item = std::move(queue_[taken]);
        // Cut the handed-out prefix once it is long and most of the list.
        if (taken >= 1024 && queue_.size() < 2 * head_) {
            // Taking index 1024 makes head_ 1025; with 2000 entries, 2000 < 2050, so 1025 are cut
            // and 975 move down. Fewer entries move than are cut, which keeps the cost per item
            // small.
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return item;
    }
    // Only a drained queue resets the batch and the urgent flag. What arrives while the runner is
    // still draining is taken by its next call here, without needing a wake-up.
    queue_.clear();
    head_ = 0;
    unbatched_.clear();
    urgent_ = false;
    return std::nullopt;
}

bool ChunkWriterPump::due() const {
    return finished_ || urgent_ || unbatched_.full();
}

void ChunkWriterPump::run(std::stop_token stop) {
    // A stop wakes the runner under the lock, so that it cannot fall between
    // the runner's look at the token and its wait.
    std::stop_callback onStop(stop, [this] {
        { MutexLock lock(mutex_); }
        wake_.notifyAll();
    });
    for (;;) {
        std::optional<Item> item;
        {
            MutexLock lock(mutex_);
            for (;;) {
                item = next();
                if (item) break;
                // Reached only with the queue empty, so all that was queued before finish() is
                // written first. The flag is set under the same hold of the lock as that look, so
                // no close marker can slip in between and wait forever.
                if (finished_) {
                    runnerEnded_ = true;
                    lock.unlock();
                    closed_.notifyAll();
                    return;
                }
                while (!due() && !stop.stop_requested()) wake_.wait(lock);
                // A stop gives way to work that is due and is seen again once the queue is
                // drained. Otherwise fail() discards any frames still short of a batch; the lock
                // is released first because fail() takes it itself.
                if (!due()) {
                    lock.unlock();
                    fail(CancellationError().what());
                    throw CancellationError();
                }
            }
        }
        try {
            process(*item);
        } catch (const std::exception& error) {
            fail(error.what());
            throw;
        } catch (...) {
            fail("unknown error");
            throw;
        }
    }
}

void ChunkWriterPump::process(Item& item) {
    if (auto* frame = std::get_if<FrameItem>(&item)) {
        const double seconds = frame->audio.frame.duration();
        // Run after the append, whether it succeeded or threw, so the frame being written still
        // counts against its track's capacity.
        auto takeOffBacklog = [&] {
            MutexLock lock(mutex_);
            const auto queued = queuedSeconds_.find(frame->audio.track);
            if (queued == queuedSeconds_.end()) return;  // emptied by a failure
            const double left = queued->second - seconds;
            // Rounding can leave a trace: 0.1 added three times and taken off three times leaves
            // about 3e-17. Left as is, it would make push() see a backlog where there is none, and
            // backlogSeconds() list the track.
            queued->second = left <= 1e-9 ? 0 : left;
        };
        try {
            writer_.append(frame->audio);
        } catch (...) {
            takeOffBacklog();
            throw;
        }
        takeOffBacklog();
    } else if (auto* gap = std::get_if<GapItem>(&item)) {
        writer_.noteGap(gap->track, gap->reason);
    } else if (auto* tails = std::get_if<TailsItem>(&item)) {
        writer_.recordUnavailableTails(tails->tracks, tails->at);
    } else if (auto* close = std::get_if<CloseAllItem>(&item)) {
        writer_.closeAll(close->reason);
        {
            MutexLock lock(mutex_);
            // Set only after the writer's closeAll returned. If that throws, the marker stays
            // incomplete and the waiting caller gets the failure's text.
            completedMarker_ = close->marker;
        }
        closed_.notifyAll();
    }
}

void ChunkWriterPump::fail(const std::string& message) {
    {
        MutexLock lock(mutex_);
        // The first message is kept. With it set, push(), noteGap() and the other producers add
        // nothing more, so the queue cleared here stays empty.
        if (!failure_) failure_ = message;
        queue_.clear();
        head_ = 0;
        queuedSeconds_.clear();
    }
    closed_.notifyAll();
    captureLog().error("The audio writer failed: %{public}s", {message});
}

}  // namespace auren
