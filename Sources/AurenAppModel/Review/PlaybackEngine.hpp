#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"

namespace auren {

// What plays one loaded composition for the review's player: a position, a
// playing state, seeks, a speed and the microphone's volume plan. Times are
// ticks of the composition (PlaybackComposition::ticksPerSecond). Made,
// driven and destroyed on the main executor's thread.
class PlaybackEngine {
public:
    // Whether the engine plays: paused, asked to play but waiting for audio
    // (a seek or the first buffer), or playing.
    enum class Status { paused, waitingToPlay, playing };

    // Set once, when the engine is made; never called after it is gone.
    struct Observers {
        // Every 0.1 s while the engine plays or waits to play, on the main
        // executor's thread, with the position then.
        std::function<void(std::int64_t ticks)> tick;
        // After status() changed; from any thread.
        std::function<void()> statusChanged;
    };

    virtual ~PlaybackEngine() = default;

    // Plays at the default rate from the position; at the end it pauses.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual Status status() const = 0;

    // The speed now: 0 while paused.
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;
    // The speed play() uses.
    virtual void setDefaultRate(double rate) = 0;

    virtual std::int64_t currentTicks() const = 0;
    // Moves to `ticks` exactly (to the frame) and keeps the playing state;
    // `completion` runs once, on any thread, when the move is done (true)
    // or a later seek took its place (false).
    virtual void seek(std::int64_t ticks, std::function<void(bool finished)> completion) = 0;

    // Applies the microphone's volume plan to the composition; none plays
    // the microphone at its recorded level.
    virtual void setMicVolume(std::optional<ReviewMicVolume> plan) = 0;
};

// Makes the engine of one loaded playback (on the main executor's thread);
// the playback's microphone plan is the one it starts with.
using PlaybackEngineFactory = std::function<std::unique_ptr<PlaybackEngine>(
    const SessionAudioComposition::Playback& playback, PlaybackEngine::Observers observers)>;

}  // namespace auren
