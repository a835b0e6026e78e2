#pragma once

namespace auren {

// What the reading player asks of whatever plays a reading: a finished
// file's player or the part-queue playback of a reading still being made.
// Used on the main executor.
class ReadingPlayback {
public:
    virtual ~ReadingPlayback() = default;

    virtual bool isPlaying() const = 0;
    // Seconds.
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    // Sound is wanted and none can be played yet.
    virtual bool isWaiting() const { return false; }
    // The duration will not grow any more.
    virtual bool isDurationFinal() const { return true; }

    // Whether playing could start.
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Seconds.
    virtual void seek(double time) = 0;
};

}  // namespace auren
