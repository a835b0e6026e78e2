/*
 * Prepares composition audio ahead of playback on a thread of its own. run() takes the waiting
 * requests under the mutex, lets Maker read and time-stretch a block without it, and queues the
 * block; pull() drains the queue and derives the position from each block's start and step. A seek
 * empties the queue and raises a generation number, by which a block made for the old place is
 * recognised and dropped. Seek callbacks get true when the first result from the new place is in,
 * or false when a later seek or the destructor overtakes them.
 */
#include "AurenAppModel/Review/PlaybackFeed.hpp"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/ThreadStart.hpp"
#include "AurenMeeting/Workspace/Review/Playback/CompositionReader.hpp"

namespace auren {

namespace {

// Composition frames read at a time.
constexpr std::size_t feedBlockFrames = 2048;
// Speeds this close to 1 play the composition's own frames.
constexpr double feedUnchangedTempo = 1e-6;

bool feedTempoIsOne(double tempo) { return std::abs(tempo - 1) <= feedUnchangedTempo; }

}  // namespace

// What the feed's thread alone touches: the reader and the tempo change.
class PlaybackFeed::Maker {
public:
    Maker(const SessionAudioComposition::Playback& playback, const SystemEnv& env) : reader_(playback, env) {
        stretch_.setChannels(1);
        stretch_.setSampleRate(static_cast<unsigned>(PlaybackFeed::rate));
        // Tuned for speech, as the tempo change of rendered speech is.
        stretch_.setSetting(SETTING_SEQUENCE_MS, 40);
        stretch_.setSetting(SETTING_SEEKWINDOW_MS, 15);
        stretch_.setSetting(SETTING_OVERLAP_MS, 8);
        stretch_.setSetting(SETTING_USE_QUICKSEEK, 1);
        input_.resize(feedBlockFrames);
    }

    std::int64_t frameCount() const noexcept { return reader_.frameCount(); }

    void seek(std::int64_t frame) {
        reader_.seek(frame);
        origin_ = static_cast<double>(reader_.position());
        restart();
    }

    // A new speed from the frame the made audio reached.
    void setTempo(double tempo) {
        tempo_ = tempo;
        // The stretcher has taken in more than it gave out, so the reader is ahead of the made
        // audio; going back to origin_ avoids a gap.
        reader_.seek(static_cast<std::int64_t>(std::llround(origin_)));
        restart();
    }

    void setMicVolume(std::optional<ReviewMicVolume> plan) { reader_.setMicVolume(std::move(plan)); }

    // The next block, or none at the end.
    std::optional<Block> make() {
        if (done_) return std::nullopt;
        Block block;
        block.start = origin_;
        // Composition frames per made frame: at tempo 2 a block of 500 samples covers 1000 frames.
        block.step = feedTempoIsOne(tempo_) ? 1.0 : tempo_;
        if (feedTempoIsOne(tempo_)) {
            block.samples.resize(feedBlockFrames);
            block.samples.resize(reader_.read(block.samples));
        } else {
            while (block.samples.empty() && !done_) stretchSome(block.samples);
        }
        // Nothing past the composition's end, whatever the tempo change pads.
        const double left = static_cast<double>(reader_.frameCount()) - origin_;
        // With 3001 frames left and a step of 2 this is 1501 samples. The 1e-9 keeps a tiny
        // rounding error from adding one more, and the max covers an origin past the end.
        const auto most = static_cast<std::size_t>(std::max(std::ceil(left / block.step - 1e-9), 0.0));
        if (block.samples.size() > most) block.samples.resize(most);
        if (block.samples.empty()) {
            done_ = true;
            return std::nullopt;
        }
        origin_ += static_cast<double>(block.samples.size()) * block.step;
        return block;
    }

private:
    void restart() {
        stretch_.clear();
        stretch_.setTempo(static_cast<float>(tempo_));
        flushed_ = false;
        done_ = false;
    }

    // May return nothing at first, because the stretcher holds input back until it has enough;
    // make() therefore calls it until samples arrive or the end is reached.
    void stretchSome(std::vector<float>& out) {
        const std::size_t read = flushed_ ? 0 : reader_.read(input_);
        if (read > 0) {
            stretch_.putSamples(input_.data(), static_cast<unsigned>(read));
        } else if (!flushed_) {
            // Flushed once after the reader runs dry, to get the tail held back; the end comes
            // when nothing is left after that.
            stretch_.flush();
            flushed_ = true;
        }
        out.resize(feedBlockFrames);
        out.resize(stretch_.receiveSamples(out.data(), static_cast<unsigned>(out.size())));
        if (out.empty() && flushed_) done_ = true;
    }

    CompositionReader reader_;
    soundtouch::SoundTouch stretch_;
    std::vector<float> input_;
    double tempo_ = 1;
    double origin_ = 0;  // the composition frame the next made frame stands for
    bool flushed_ = false;
    bool done_ = false;
};

PlaybackFeed::PlaybackFeed(const Request& request)
    : frameCount_(CompositionReader(request.playback, request.env).frameCount()),
      aheadFrames_(std::max<std::size_t>(request.aheadFrames, feedBlockFrames)),
      maker_(std::make_unique<Maker>(request.playback, request.env)) {
    {
        MutexLock lock(mutex_);
        // Makes the thread's first pass begin with a seek to 0, so it is set before the thread
        // starts.
        seekTo_ = 0;
    }
    std::optional<std::thread> started = startedThread(request.env.startThread, [this] { run(); });
    if (!started) throw AurenError::io("The audio could not be prepared for playback.");
    thread_ = std::move(*started);
}

PlaybackFeed::~PlaybackFeed() {
    std::vector<std::function<void(bool)>> pending;
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        // Taken out under the lock, so run() cannot call these as well; they get false below,
        // after the join.
        pending.swap(seekDone_);
    }
    wake_.notifyAll();
    if (thread_.joinable()) thread_.join();
    for (auto& done : pending) done(false);
}

void PlaybackFeed::seek(std::int64_t frame, std::function<void(bool finished)> done) {
    std::vector<std::function<void(bool)>> superseded;
    {
        MutexLock lock(mutex_);
        frame = std::clamp<std::int64_t>(frame, 0, frameCount_);
        // Marks a block now being made as outdated; run() compares the number when it is done.
        ++generation_;
        seekTo_ = frame;
        blocks_.clear();
        queuedFrames_ = 0;
        endQueued_ = false;
        finished_ = false;
        position_ = frame;
        superseded.swap(seekDone_);
        if (done) seekDone_.push_back(std::move(done));
    }
    wake_.notifyAll();
    for (auto& each : superseded) each(false);
}

void PlaybackFeed::setTempo(double tempo) {
    if (!std::isfinite(tempo) || tempo <= 0) return;
    {
        MutexLock lock(mutex_);
        if (tempo == tempo_) return;
        // Blocks already queued keep their own step, so the new speed is heard after them.
        tempo_ = tempo;
        tempoChanged_ = true;
    }
    wake_.notifyAll();
}

void PlaybackFeed::setMicVolume(std::optional<ReviewMicVolume> plan) {
    {
        MutexLock lock(mutex_);
        micPlan_ = std::move(plan);
    }
    wake_.notifyAll();
}

std::size_t PlaybackFeed::pull(std::span<float> out) {
    std::size_t given = 0;
    {
        MutexLock lock(mutex_);
        // Gives nothing until the first result after a seek is in and its callbacks have been
        // taken.
        if (!seekDone_.empty() || seekTo_) return 0;
        while (given < out.size() && !blocks_.empty()) {
            Block& block = blocks_.front();
            const std::size_t count = std::min(out.size() - given, block.samples.size() - block.taken);
            std::copy_n(block.samples.begin() + static_cast<std::ptrdiff_t>(block.taken), count,
                        out.begin() + static_cast<std::ptrdiff_t>(given));
            block.taken += count;
            given += count;
            queuedFrames_ -= count;
            // A block that starts at 1000 with step 2 has reached 2024 after 512 samples.
            const double reached = block.start + static_cast<double>(block.taken) * block.step;
            position_ = std::min(static_cast<std::int64_t>(std::llround(reached)), frameCount_);
            if (block.taken == block.samples.size()) blocks_.pop_front();
        }
        pulled_ += static_cast<std::int64_t>(given);
        if (blocks_.empty() && endQueued_) {
            finished_ = true;
            position_ = frameCount_;
        }
    }
    if (given > 0) wake_.notifyAll();
    return given;
}

std::int64_t PlaybackFeed::position() const {
    MutexLock lock(mutex_);
    return position_;
}

bool PlaybackFeed::finished() const {
    MutexLock lock(mutex_);
    return finished_;
}

std::int64_t PlaybackFeed::pulledFrames() const {
    MutexLock lock(mutex_);
    return pulled_;
}

void PlaybackFeed::run() {
    MutexLock lock(mutex_);
    while (true) {
        // Sleeps when nothing is requested and the queue is full or complete. The amount is
        // checked before a block is made, so the queue can go beyond aheadFrames_.
        while (!stopping_ && !seekTo_ && !tempoChanged_ && !micPlan_ && (endQueued_ || queuedFrames_ >= aheadFrames_)) {
            wake_.wait(lock);
        }
        if (stopping_) return;
        const std::uint64_t generation = generation_;
        const std::optional<std::int64_t> seekTo = std::exchange(seekTo_, std::nullopt);
        const std::optional<double> tempo = std::exchange(tempoChanged_, false) ? std::optional<double>(tempo_)
                                                                               : std::nullopt;
        // The outer optional tells whether a plan was set; the inner one may be none, which is
        // passed on as well.
        std::optional<std::optional<ReviewMicVolume>> plan = std::exchange(micPlan_, std::nullopt);
        // Reading and stretching happen unlocked, so pull() need not wait for them.
        lock.unlock();

        if (plan) maker_->setMicVolume(std::move(*plan));
        if (tempo) maker_->setTempo(*tempo);
        if (seekTo) maker_->seek(*seekTo);
        std::optional<Block> block = maker_->make();

        std::vector<std::function<void(bool)>> ready;
        lock.lock();
        if (generation != generation_) continue;  // a seek came meanwhile: made for the old position
        if (block) {
            queuedFrames_ += block->samples.size();
            blocks_.push_back(std::move(*block));
        } else {
            endQueued_ = true;
            // After a seek to the end there is no last block for pull() to drain, so the end is
            // declared here.
            if (blocks_.empty()) {
                finished_ = true;
                position_ = frameCount_;
            }
        }
        if (!seekDone_.empty()) {
            ready.swap(seekDone_);
            // Unlocked, since a callback that calls seek() or position() locks mutex_ again. It
            // runs on this thread, so it must not destroy the feed, whose destructor joins the
            // thread.
            lock.unlock();
            for (auto& done : ready) done(true);
            lock.lock();
        }
    }
}

}  // namespace auren
