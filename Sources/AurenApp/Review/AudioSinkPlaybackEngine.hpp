#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Review/PlaybackEngine.hpp"
#include "AurenAppModel/Review/PlaybackFeed.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

class QAudioSink;
class QIODevice;
class QTimer;

namespace auren {

// The engine that plays a composition on the sound server: a PlaybackFeed
// pulled by Qt Multimedia's QAudioSink (48 kHz mono float) on the output
// device the sound server names its default sink (libpulse), Qt's default
// output when it names none Qt knows. A 100 ms timer on the main thread
// reports the position while playing and notices the end. Made and used on
// the main (Qt GUI) thread.
class AudioSinkPlaybackEngine final : public PlaybackEngine {
public:
    struct Request {
        const SessionAudioComposition::Playback& playback;
        Observers observers;
        const SystemEnv& env;
        // The sound server's sink to play on; none: its default sink.
        std::optional<std::string> sinkName;
    };

    explicit AudioSinkPlaybackEngine(Request request);
    ~AudioSinkPlaybackEngine() override;

    // Engines of this kind, their feeds' threads started through `env`
    // (which outlives them).
    static PlaybackEngineFactory factory(const SystemEnv& env);

    void play() override;
    void pause() override;
    Status status() const override { return status_; }
    double rate() const override { return status_ == Status::paused ? 0 : rate_; }
    void setRate(double rate) override;
    void setDefaultRate(double rate) override { defaultRate_ = rate; }
    std::int64_t currentTicks() const override;
    void seek(std::int64_t ticks, std::function<void(bool finished)> completion) override;
    void setMicVolume(std::optional<ReviewMicVolume> plan) override;

    // The feed, for the record of what was pulled.
    const PlaybackFeed& feed() const noexcept { return feed_; }
    // The sound server's name of the device the sink plays on ("" for Qt's
    // default output).
    const std::string& deviceID() const noexcept { return deviceID_; }

private:
    void setStatus(Status status);
    void startSink();
    void stopSink();
    void timerFired();

    Observers observers_;
    PlaybackFeed feed_;
    std::unique_ptr<QIODevice> source_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QTimer> timer_;
    std::string deviceID_;
    Status status_ = Status::paused;
    double rate_ = 1;
    double defaultRate_ = 1;
    bool sinkRunning_ = false;
};

}  // namespace auren
