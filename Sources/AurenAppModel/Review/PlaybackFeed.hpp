#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"

namespace auren {

// The audio of one playback, made ahead on a thread the feed owns and pulled
// by the sound output: the composition's reader, through a streaming tempo
// change (SoundTouch, which keeps the pitch) at speeds other than 1, into a
// short buffer. The position is counted from the frames pulled, each standing
// for the composition frames it was made from; at speed 1 the frames pulled
// are the composition's own, from exactly the frame a seek named.
//
// Seeks, speeds and microphone plans come from any thread; pull and the
// readers from the output's thread (or any other).
class PlaybackFeed {
public:
    static constexpr double rate = 48000;

    struct Request {
        const SessionAudioComposition::Playback& playback;
        // Starts the feed's thread.
        const SystemEnv& env;
        // How far ahead of the output the feed makes audio.
        std::size_t aheadFrames = 9600;
    };

    // Starts the thread at frame 0, speed 1. Throws AurenError (io) when no
    // thread can be had.
    explicit PlaybackFeed(const Request& request);
    // Stops and joins the thread; a seek still pending completes with false.
    ~PlaybackFeed();
    PlaybackFeed(const PlaybackFeed&) = delete;
    PlaybackFeed& operator=(const PlaybackFeed&) = delete;

    std::int64_t frameCount() const noexcept { return frameCount_; }

    // Moves to `frame` (kept within 0...frameCount()): audio made for the
    // old position is dropped. `done` runs once, on the feed's thread, when
    // audio from the new position is ready (true), or at once on the caller's
    // thread with false when a later seek takes its place first.
    void seek(std::int64_t frame, std::function<void(bool finished)> done) AUREN_EXCLUDES(mutex_);
    // The speed (above 0), applied to the audio made from now on.
    void setTempo(double tempo) AUREN_EXCLUDES(mutex_);
    // The microphone's plan, applied to the audio made from now on.
    void setMicVolume(std::optional<ReviewMicVolume> plan) AUREN_EXCLUDES(mutex_);

    // Fills the front of `out` with the next frames ready and moves the
    // position past them; how many it gave (0 while a seek is pending, when
    // the feed fell behind, and at the end).
    std::size_t pull(std::span<float> out) AUREN_EXCLUDES(mutex_);
    // The composition frame the next pulled frame stands for.
    std::int64_t position() const AUREN_EXCLUDES(mutex_);
    // Whether every frame up to the end has been pulled.
    bool finished() const AUREN_EXCLUDES(mutex_);
    // Frames pulled since the feed started (for the record of what played).
    std::int64_t pulledFrames() const AUREN_EXCLUDES(mutex_);

private:
    class Maker;

    // Frames made from composition frames start onwards, each standing for
    // `step` of them.
    struct Block {
        std::vector<float> samples;
        std::size_t taken = 0;
        double start = 0;
        double step = 1;
    };

    void run();

    const std::int64_t frameCount_;
    const std::size_t aheadFrames_;
    std::unique_ptr<Maker> maker_;

    mutable Mutex mutex_;
    ConditionVariable wake_;
    bool stopping_ AUREN_GUARDED_BY(mutex_) = false;
    std::uint64_t generation_ AUREN_GUARDED_BY(mutex_) = 0;  // raised by every seek
    std::optional<std::int64_t> seekTo_ AUREN_GUARDED_BY(mutex_);
    std::vector<std::function<void(bool)>> seekDone_ AUREN_GUARDED_BY(mutex_);
    double tempo_ AUREN_GUARDED_BY(mutex_) = 1;
    bool tempoChanged_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<std::optional<ReviewMicVolume>> micPlan_ AUREN_GUARDED_BY(mutex_);
    std::deque<Block> blocks_ AUREN_GUARDED_BY(mutex_);
    std::size_t queuedFrames_ AUREN_GUARDED_BY(mutex_) = 0;
    bool endQueued_ AUREN_GUARDED_BY(mutex_) = false;
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;
    std::int64_t position_ AUREN_GUARDED_BY(mutex_) = 0;
    std::int64_t pulled_ AUREN_GUARDED_BY(mutex_) = 0;
    std::thread thread_;
};

}  // namespace auren
