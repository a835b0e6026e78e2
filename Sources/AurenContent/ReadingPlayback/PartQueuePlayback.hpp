#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingCache/ReadingMadePart.hpp"
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"
#include "AurenContent/ReadingPlayback/ReadingPlayback.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class Executor;
class PCMBuffer;
class ReadingSegmentOutput;

// Plays a reading while it is being made: the parts in order from the
// reading's part feed, each decoded on a worker and queued on the segment
// output behind the silence that precedes it, at most two parts queued,
// waiting where the next part is not made yet, following how the making
// ends, and handing the position over once the finished file exists. Lives
// on the main executor; every closure it hands out holds it weakly.
class PartQueuePlayback final : public ReadingPlayback, public std::enable_shared_from_this<PartQueuePlayback> {
public:
    using End = ReadingPartFeed::End;
    using Reader = std::function<ReadPart(const std::filesystem::path&)>;

    struct Request {
        // Where the playback runs; its worker pool decodes the parts.
        std::shared_ptr<Executor> main;
        std::shared_ptr<ReadingPartFeed> feed;
        std::shared_ptr<ReadingSegmentOutput> output;
        // Decodes one part file; runs on a worker (the player passes readPart).
        Reader read;
    };

    // A part and a frame offset into its audio.
    struct Place {
        std::int64_t index = 0;
        std::int64_t frames = 0;
        bool operator==(const Place&) const = default;
    };

    // Installs itself as the feed's listener and the output's interruption
    // listener; nothing plays before `play`.
    static std::shared_ptr<PartQueuePlayback> make(Request request);

    PartQueuePlayback(const PartQueuePlayback&) = delete;
    PartQueuePlayback& operator=(const PartQueuePlayback&) = delete;

    // Set by the owner.
    std::function<void(const End&)> onEnd;
    std::function<void(double seconds)> onHandoff;
    std::function<void()> onChange;

    bool isPlaying() const override { return engaged_; }
    double currentTime() const override;
    double duration() const override;
    bool isWaiting() const override { return engaged_ && queued_ == 0 && !done_; }
    bool isDurationFinal() const override;

    // False once stopped, or when the output refuses to play.
    bool play() override;
    void pause() override;
    // For good: the feed's listener (whoever installed it) and the output's
    // are removed and the output stops; calls no listener.
    void stop() override;
    void seek(double time) override;

    // A part is being decoded; its result has not been applied yet.
    bool isReading() const noexcept { return reading_; }
    // The position handed over; later seeks move it.
    std::optional<double> handoverPlace() const noexcept { return handoverPlace_; }

    // The central step: hands over, decodes the next part, waits or ends, as
    // the queue and the feed stand. Runs on every feed change, played part,
    // decoded part, play and seek.
    void fill();

    // The part buffer from `offset` frames on (the last frame for an offset
    // past the end; the buffer itself below 1). Throws AurenError::io "The
    // place in a part could not be found.".
    static std::shared_ptr<const PCMBuffer> tail(const std::shared_ptr<const PCMBuffer>& buffer, std::int64_t offset);

private:
    struct ReadFailure {
        std::string reason;
        bool gone = false;
    };
    using ReadOutcome = std::variant<ReadPart, ReadFailure>;
    struct Unheard {
        std::int64_t index = 0;
        std::int64_t frames = 0;
    };

    explicit PartQueuePlayback(Request request);

    void readAndQueue(const ReadingMadePart& part);
    static Task<void> decode(std::weak_ptr<PartQueuePlayback> weak, ReadingMadePart part, std::uint64_t run,
                             Reader read);
    void partRead(const ReadingMadePart& part, std::uint64_t run, ReadOutcome outcome);
    void queue(const std::shared_ptr<const PCMBuffer>& buffer, double silence, std::int64_t index);
    void played();
    void handOff(double time);
    void interrupted();
    void dropQueued();
    // Stops, then tells the owner how the playback ended.
    void end(const End& end);
    void changed();

    const std::weak_ptr<Executor> main_;
    const std::shared_ptr<ReadingPartFeed> feed_;
    const std::shared_ptr<ReadingSegmentOutput> output_;
    const Reader read_;

    std::int64_t next_ = 0;
    std::int64_t queued_ = 0;
    bool engaged_ = false;
    bool reading_ = false;
    bool missing_ = false;
    bool done_ = false;
    bool handingOver_ = false;
    std::optional<double> rate_;
    std::int64_t base_ = 0;
    std::int64_t queuedFrames_ = 0;
    std::deque<Unheard> unheard_;
    std::int64_t heardFrames_ = 0;
    std::uint64_t run_ = 0;
    std::optional<Place> landing_;
    std::optional<Place> landed_;
    std::optional<double> pendingSeek_;
    std::optional<double> handoverPlace_;
};

}  // namespace auren
