/*
 * Plays a reading part by part while it is still being made, and hands over to the finished
 * reading once there is one. `fill` is the hub: a change in the feed, a part read, a part heard, a
 * seek or a play leads back to it, and it reads the next part, waits, hands off or ends. Parts are
 * read on a worker and come back through `partRead` and `queue`, tagged with a run number that
 * seeks and interruptions raise to void older reads. The position is `base_`, the frames before
 * the current queue, plus what the output has played of that queue.
 */
#include "AurenContent/ReadingPlayback/PartQueuePlayback.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stop_token>
#include <string>
#include <utility>

#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPlayback/ReadingSegmentOutput.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/BoolText.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

namespace {

// The rate a position is counted in before any part has been queued.
constexpr double partQueueFallbackRate = 22050;
// A buffer holds at most a 32-bit frame count.
constexpr double partQueueBufferFrames = std::numeric_limits<std::uint32_t>::max();

const Log& partQueueLog() {
    static const Log log("reading");
    return log;
}

// `seconds × rate` rounded to the nearest frame, halves away from zero;
// 0 for a value that is not finite, kept within 64 bits.
std::int64_t partQueueFrames(double seconds, double rate) {
    const double frames = std::round(seconds * rate);
    if (!std::isfinite(frames)) return 0;
    // Just below the largest 64-bit value, about 9.22e18, so the cast cannot overflow.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(frames, -limit, limit));
}

std::string partQueueNumber(std::int64_t value) { return std::to_string(value); }

}  // namespace

PartQueuePlayback::PartQueuePlayback(Request request)
    : main_(request.main),
      feed_(std::move(request.feed)),
      output_(std::move(request.output)),
      read_(std::move(request.read)) {}

std::shared_ptr<PartQueuePlayback> PartQueuePlayback::make(Request request) {
    std::shared_ptr<PartQueuePlayback> playback(new PartQueuePlayback(std::move(request)));
    const std::weak_ptr<PartQueuePlayback> weak = playback;
    // Both callbacks hold the playback weakly, because it holds the feed and the output itself and
    // a strong capture would form a cycle.
    playback->feed_->onChange = [weak] {
        if (const auto self = weak.lock()) self->fill();
    };
    playback->output_->onInterrupted = [weak] {
        if (const auto self = weak.lock()) self->interrupted();
    };
    return playback;
}

double PartQueuePlayback::currentTime() const {
    if (handoverPlace_) return *handoverPlace_;
    if (!rate_) return 0;
    // The output's count is capped at what was queued: with `base_` 44100, 22050 frames queued,
    // 30000 played and a rate of 22050, the time is 3 seconds.
    return static_cast<double>(base_ + std::min(queuedFrames_, output_->playedFrames())) / *rate_;
}

double PartQueuePlayback::duration() const { return feed_->madeDuration(); }

bool PartQueuePlayback::isDurationFinal() const { return feed_->isComplete(); }

void PartQueuePlayback::changed() {
    // Copied, so a listener that replaces `onChange` does not destroy the function being run.
    const auto listener = onChange;
    if (listener) listener();
}

void PartQueuePlayback::end(const End& end) {
    // Stopping first sets `done_`, so whatever the listener calls in turn finds the playback
    // already over.
    stop();
    const auto listener = onEnd;
    if (listener) listener(end);
}

// Does at most one thing per call and relies on being called again. While a read is under way it
// returns at once, and `partRead` calls back, so parts are read one at a time and in order.
void PartQueuePlayback::fill() {
    if (done_ || handingOver_ || reading_) return;
    // Alive to the end of this step, whatever a listener does with its owner.
    const auto keep = shared_from_this();
    const std::optional<std::int64_t> known = feed_->total();
    // An unknown total becomes the largest number, so the reading cannot be taken as heard to its
    // end before the total is known.
    const std::int64_t total = known.value_or(std::numeric_limits<std::int64_t>::max());
    const auto& ending = feed_->end();
    if (ending && ending->kind == End::Kind::finished && next_ < total) {
        // The finished reading takes over only after the queued parts have been heard; `played`
        // returns here when the last one is.
        if (queued_ > 0) return;
        // A seek still waiting for a rate decides the place; otherwise it is the end of what was
        // queued. With nothing ever queued the frame count is 0, so the fallback rate yields 0
        // seconds.
        handOff(pendingSeek_ ? *pendingSeek_
                             : static_cast<double>(base_ + queuedFrames_) / rate_.value_or(partQueueFallbackRate));
        return;
    }
    const std::int64_t made = feed_->madeInOrder();
    // Reading ahead while at most one part is queued keeps up to two in the output, so the next is
    // ready when the first ends. `missing_` prevents trying a vanished file over and over.
    if (!missing_ && next_ < made && queued_ <= 1) {
        if (const ReadingMadePart* part = feed_->part(next_)) {
            readAndQueue(*part);
            return;
        }
    }
    // From here on nothing is left to hear, so a failure or stop of the making is announced only
    // after the queued audio has played out.
    if (queued_ > 0) return;
    const std::string totalText = partQueueNumber(known.value_or(-1));
    if (next_ < total) {
        // Nothing is scheduled for later; the feed's next change calls `fill` again.
        if (!ending) {
            partQueueLog().notice("Waiting for part %ld of %ld; made in order: %ld, missing: %{bool}d",
                                  {partQueueNumber(next_ + 1), totalText, partQueueNumber(made), boolText(missing_)});
            changed();
            return;
        }
        switch (ending->kind) {
            case End::Kind::stopped:
                end(End::stopped());
                return;
            case End::Kind::failed: {
                // An unknown part count is not shown as a number.
                const std::string place = known ? partQueueNumber(next_ + 1) + " of " + totalText
                                                : partQueueNumber(next_ + 1);
                end(End::failed("Playback stopped at part " + place + ": " + ending->message));
                return;
            }
            case End::Kind::finished:
                return;  // handed over above
        }
        return;
    }
    if (!ending) {
        partQueueLog().notice("All %ld parts heard; waiting for the reading to be finished", {totalText});
        changed();
        return;
    }
    switch (ending->kind) {
        case End::Kind::finished:
            end(End::finished());
            return;
        case End::Kind::stopped:
            end(End::stopped());
            return;
        case End::Kind::failed:
            end(End::failed("The reading could not be finished: " + ending->message));
            return;
    }
}

void PartQueuePlayback::readAndQueue(const ReadingMadePart& part) {
    // Set before the launch, so another `fill` cannot start a second read of the same part.
    reading_ = true;
    const std::uint64_t run = run_;
    const auto main = main_.lock();
    if (!main) return;
    // The coroutine gets a weak reference and its own copy of the part, so a slow read does not
    // keep the playback alive.
    launch(main, decode(weak_from_this(), part, run, read_));
}

Task<void> PartQueuePlayback::decode(std::weak_ptr<PartQueuePlayback> weak, ReadingMadePart part, std::uint64_t run,
                                     Reader read) {
    const std::filesystem::path audio = part.audio;
    auto work = offMain([read = std::move(read), audio](std::stop_token) -> ReadOutcome {
        try {
            return read(audio);
        } catch (const std::exception& error) {
            ReadFailure failure{error.what(), false};
            try {
                // A vanished file is told apart from an unreadable one, because `partRead` waits
                // on the first and ends playback on the second. If the check itself fails, the
                // file counts as present.
                failure.gone = !ReadingOutput::exists(audio.string());
            } catch (const std::exception&) {
                failure.gone = false;
            }
            return failure;
        }
    });
    ReadOutcome outcome;
    try {
        outcome = co_await std::move(work);
    } catch (const CancellationError&) {
        co_return;  // the workers are shutting down
    }
    if (const auto self = weak.lock()) self->partRead(part, run, std::move(outcome));
}

void PartQueuePlayback::partRead(const ReadingMadePart& part, std::uint64_t run, ReadOutcome outcome) {
    // An outcome from an earlier run must leave `reading_` alone, since a newer read may already
    // be under way.
    if (done_ || handingOver_ || run != run_) return;
    const auto keep = shared_from_this();
    reading_ = false;
    const std::string number = partQueueNumber(part.index + 1);
    if (const auto* failure = std::get_if<ReadFailure>(&outcome)) {
        partQueueLog().notice("Part %ld could not be read (gone: %{bool}d): %{public}s",
                              {number, boolText(failure->gone), failure->reason});
        if (failure->gone) {
            // Not an error yet: `fill` plays out what is queued, then waits for the feed or hands
            // over to the finished reading.
            missing_ = true;
            fill();
        } else {
            end(End::failed("Part " + number + " could not be read: " + failure->reason));
        }
        return;
    }
    try {
        queue(std::get<ReadPart>(outcome).buffer, part.silenceBefore, part.index);
    } catch (const std::exception& error) {
        end(End::failed("Part " + number + " could not be played: " + error.what()));
        return;
    }
    // This seek came before any part had fixed the rate. Now that `queue` has set it, the seek is
    // carried out, dropping the part just queued if need be, and it calls `fill` itself.
    if (pendingSeek_) {
        const double time = *pendingSeek_;
        pendingSeek_.reset();
        seek(time);
    } else {
        fill();
    }
}

void PartQueuePlayback::queue(const std::shared_ptr<const PCMBuffer>& buffer, double silence, std::int64_t index) {
    if (buffer == nullptr) throw AurenError::io("The part's audio was missing.");
    if (!rate_) rate_ = buffer->format().sampleRate();
    std::int64_t leadIn = 0;
    std::shared_ptr<const PCMBuffer> scheduled = buffer;
    // This is the part a seek landed in. It starts at the wanted frame and without its leading
    // silence, since `base_` already counts both; `landed_` remembers the place in case of an
    // interruption.
    if (landing_ && landing_->index == index) {
        landed_ = landing_;
        landing_.reset();
        scheduled = tail(buffer, landed_->frames);
    } else {
        landing_.reset();
        // Half a second at 22050 gives 11025 frames; a pause that rounds to less than one frame is
        // left out.
        const double frames = std::round(silence * *rate_);
        if (frames >= 1) {
            std::optional<PCMBuffer> quiet;
            // The limit is tested before the cast, so an infinite or huge silence ends in the
            // error below instead of an undefined conversion.
            if (frames <= partQueueBufferFrames) {
                quiet = PCMBuffer::make(buffer->format(), static_cast<std::int64_t>(frames));
            }
            if (!quiet) throw AurenError::io("The silence before a part could not be made.");
            quiet->setFrameLength(quiet->frameCapacity());  // made zero-filled
            leadIn = quiet->frameLength();
            // The silence has no report of its own; its frames are counted with the part that
            // follows.
            output_->schedule(std::make_shared<const PCMBuffer>(std::move(*quiet)), {});
        }
    }
    const std::weak_ptr<PartQueuePlayback> weak = weak_from_this();
    const std::int64_t length = scheduled->frameLength();
    output_->schedule(scheduled, [weak] {
        if (const auto self = weak.lock()) self->played();
    });
    queuedFrames_ += leadIn + length;
    // A part of 44100 frames after 11025 of silence is entered as 55125, the amount `played` later
    // adds to the heard frames.
    unheard_.push_back(Unheard{index, leadIn + length});
    partQueueLog().notice("Queued part %ld of %ld; made in order: %ld",
                          {partQueueNumber(index + 1), partQueueNumber(feed_->total().value_or(-1)),
                           partQueueNumber(feed_->madeInOrder())});
    ++next_;
    ++queued_;
    // Parts queued while paused wait in the output, because `pause` clears `engaged_`. A start
    // that fails here throws, and `partRead` ends the playback.
    if (engaged_) output_->play();
    if (queued_ == 1) changed();
}

std::shared_ptr<const PCMBuffer> PartQueuePlayback::tail(const std::shared_ptr<const PCMBuffer>& buffer,
                                                         std::int64_t offset) {
    if (offset < 1) return buffer;
    const std::int64_t length = buffer->frameLength();
    // At least one frame of a non-empty part is kept, so it still gets played and reported: offset
    // 5000 in 4410 frames starts at 4409.
    const std::int64_t start = std::min(offset, std::max<std::int64_t>(length - 1, 0));
    auto part = PCMBuffer::make(buffer->format(), std::max<std::int64_t>(length - start, 1));
    if (!part || !buffer->hasFloatSamples()) throw AurenError::io("The place in a part could not be found.");
    part->setFrameLength(length - start);
    const auto& format = buffer->format();
    // An interleaved plane holds one sample per channel for each frame, so in stereo a start at
    // frame 100 is sample 200; separate planes use the frame number as it is.
    const auto width = static_cast<std::size_t>(format.isInterleaved() ? format.channels() : 1);
    for (int plane = 0; plane < format.planeCount(); ++plane) {
        const auto from = buffer->floatPlane(plane);
        const auto to = part->floatPlane(plane);
        const auto first = static_cast<std::size_t>(start) * width;
        const auto count = static_cast<std::size_t>(length - start) * width;
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(first), count, to.begin());
    }
    return std::make_shared<const PCMBuffer>(std::move(*part));
}

void PartQueuePlayback::played() {
    if (done_ || handingOver_) return;
    const auto keep = shared_from_this();
    queued_ = std::max<std::int64_t>(queued_ - 1, 0);
    if (!unheard_.empty()) {
        // The output plays in the order of scheduling, so the part just heard is the oldest entry.
        const Unheard heard = unheard_.front();
        unheard_.pop_front();
        heardFrames_ += heard.frames;
        if (landed_ && landed_->index == heard.index) landed_.reset();
    }
    // `base_` moves only when the queue runs dry, together with the output's restart from zero.
    // With two parts of 55125 frames it stays put after the first and grows by 110250 after the
    // second.
    if (queued_ == 0) {
        output_->stop();
        base_ += queuedFrames_;
        queuedFrames_ = 0;
        heardFrames_ = 0;
    }
    fill();
}

void PartQueuePlayback::seek(double time) {
    if (done_ || !std::isfinite(time)) return;
    if (handingOver_) {
        // The handover has begun, so a seek only moves the reported place; the feed and the output
        // are left alone.
        handoverPlace_ = time;
        changed();
        return;
    }
    if (!rate_) {
        // Without a rate no frame can be worked out. The time waits for `partRead`, or for the
        // handoff in `fill` if the reading is finished first.
        pendingSeek_ = time;
        return;
    }
    const auto& ending = feed_->end();
    if (ending && ending->kind == End::Kind::finished) {
        handOff(time);
        return;
    }
    const std::int64_t made = feed_->madeInOrder();
    const ReadingMadePart* part = feed_->part(0);
    if (made == 0 || part == nullptr) return;
    const double rate = *rate_;
    // The nearest frame: a time computed from a frame count lands on that frame.
    const std::int64_t target = partQueueFrames(std::max(time, 0.0), rate);
    std::int64_t chosen = 0;
    std::int64_t start = partQueueFrames(part->silenceBefore, rate);
    std::int64_t finish = start + partQueueFrames(part->duration, rate);
    // Walks the made parts and stops at the last one. If part 0 ends at frame 55125 and part 1 has
    // 11025 frames of silence, part 1 starts at 66150. A target of 59535 falls in that silence, so
    // it gets offset 0 and playback begins at 66150.
    while (target >= finish && chosen < made - 1) {
        const ReadingMadePart* following = feed_->part(chosen + 1);
        if (following == nullptr) break;
        ++chosen;
        start = finish + partQueueFrames(following->silenceBefore, rate);
        finish = start + partQueueFrames(following->duration, rate);
    }
    output_->stop();
    // Must come before `landing_` is set, since it clears any earlier landing.
    dropQueued();
    queuedFrames_ = 0;
    heardFrames_ = 0;
    next_ = chosen;
    const std::int64_t offset = std::max<std::int64_t>(target - start, 0);
    base_ = start + offset;
    landing_ = Place{chosen, offset};
    const auto keep = shared_from_this();
    fill();
    changed();
}

void PartQueuePlayback::handOff(double time) {
    handingOver_ = true;
    handoverPlace_ = time;
    // Both callbacks are cut before the output stops, so neither the feed nor an interruption can
    // restart this queue during the handover. `done_` stays unset, so play and pause still record
    // what the user wants.
    feed_->onChange = nullptr;
    output_->onInterrupted = nullptr;
    output_->stop();
    const auto listener = onHandoff;
    if (listener) listener(time);
}

void PartQueuePlayback::interrupted() {
    if (done_ || handingOver_) return;
    const auto keep = shared_from_this();
    engaged_ = false;
    output_->stop();
    // The position goes back to the start of the part being heard, since only whole parts count.
    // If one queued part of 55125 frames was heard and the second was cut off, `base_` grows by
    // 55125 and `next_` is that second part.
    base_ += heardFrames_;
    heardFrames_ = 0;
    queuedFrames_ = 0;
    if (!unheard_.empty()) next_ = unheard_.front().index;
    // If a seek had entered that part midway, the same place is used again, because `base_`
    // already includes its offset. It is saved here because `dropQueued` clears both places.
    std::optional<Place> resume;
    if (landed_ && landed_->index == next_) {
        resume = landed_;
    } else if (landing_ && landing_->index == next_) {
        resume = landing_;
    }
    dropQueued();
    landing_ = resume;
    changed();
}

// Forgets the queued parts and voids any read under way by raising `run_`. Clearing `missing_`
// lets a vanished part be tried again. The frame counts are left to the callers, which each set
// `base_` in their own way.
void PartQueuePlayback::dropQueued() {
    unheard_.clear();
    queued_ = 0;
    reading_ = false;
    missing_ = false;
    landing_.reset();
    landed_.reset();
    ++run_;
}

bool PartQueuePlayback::play() {
    if (done_) return false;
    const auto keep = shared_from_this();
    // Set even with nothing queued, so that the next part to arrive starts by itself.
    engaged_ = true;
    if (!handingOver_) {
        if (queued_ >= 1) {
            try {
                output_->play();
            } catch (const std::exception&) {
                return false;
            }
        }
        fill();
    }
    changed();
    return true;
}

void PartQueuePlayback::pause() {
    engaged_ = false;
    // During a handover the output is already stopped, so only the wish to pause is recorded.
    if (!handingOver_) output_->pause();
    changed();
}

void PartQueuePlayback::stop() {
    engaged_ = false;
    // This is final, as nothing clears `done_`. `onEnd` is not called from here; `end` does that
    // when the playback ends by itself.
    done_ = true;
    feed_->onChange = nullptr;
    output_->onInterrupted = nullptr;
    output_->stop();
}

}  // namespace auren
