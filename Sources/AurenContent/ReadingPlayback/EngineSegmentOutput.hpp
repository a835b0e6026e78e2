#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenContent/ReadingPlayback/ReadingSegmentOutput.hpp"

namespace auren {

class Executor;
class PulseSegmentStream;
class SegmentPlayerNode;

// The segment output of a reading: one player that plays the scheduled
// buffers back to back, either live (a playback stream to the sound
// server's default sink, each buffer reported once the server has played
// it) or offline (manual rendering: the owner pulls the audio with
// `renderOffline`, each buffer reported once it has been rendered). Its
// format is the first scheduled buffer's, for good. Lives on the main
// executor, where every report runs; a report counts only while it carries
// the output's current generation, which every stop and every interruption
// raises.
class EngineSegmentOutput final : public ReadingSegmentOutput,
                                  public std::enable_shared_from_this<EngineSegmentOutput> {
public:
    // The most frames one offline render gives.
    static constexpr std::int64_t maximumRenderFrames = 4096;

    struct Request {
        // Where the reports run; held weakly.
        std::shared_ptr<Executor> main;
        // Offline manual rendering instead of the sound server.
        bool manualRendering = false;
    };

    // Nothing is connected or watched until the first buffer is scheduled.
    static std::shared_ptr<EngineSegmentOutput> make(Request request);
    ~EngineSegmentOutput() override;

    EngineSegmentOutput(const EngineSegmentOutput&) = delete;
    EngineSegmentOutput& operator=(const EngineSegmentOutput&) = delete;

    // Connects on first use (the format fixed, live: the sound server
    // reached and its default sink watched), then queues the buffer. Throws
    // AurenError::io "The reading's parts do not share one audio format."
    // for a buffer of another format (nothing is scheduled), and live
    // AurenError::unavailable when the sound server cannot be reached
    // (nothing is connected; the next schedule tries again).
    void schedule(std::shared_ptr<const PCMBuffer> buffer, std::function<void()> played) override;
    // Nothing before the first schedule. Starts the engine when it is not
    // running (live: throws AurenError::unavailable "Audio playback could
    // not start." with the player not started), then the player.
    void play() override;
    void pause() override;
    void stop() override;
    // While the player plays, the frames it has played since it last started
    // from a stop (live: the stream's played position); while paused or
    // stopped, the count last read.
    std::int64_t playedFrames() override;

    bool manualRendering() const noexcept { return manualRendering_; }
    const std::optional<AudioFormat>& format() const noexcept { return format_; }
    bool isRunning() const noexcept { return running_; }

    // Manual rendering: the next min(frames, maximumRenderFrames) frames in
    // the output's format (silence while the engine or the player does not
    // run); the reports of the buffers rendered to their end are posted to
    // the main executor. Throws AurenError::invalidInput for a live output
    // or before the first schedule.
    PCMBuffer renderOffline(std::int64_t frames);

private:
    explicit EngineSegmentOutput(Request request);

    void connect(const AudioFormat& format);
    void refreshPlayed();
    // The sound system changed under the output (main executor).
    void configurationChanged();

    const std::weak_ptr<Executor> main_;
    const bool manualRendering_;
    std::optional<AudioFormat> format_;
    std::shared_ptr<SegmentPlayerNode> node_;
    std::unique_ptr<PulseSegmentStream> stream_;
    std::uint64_t generation_ = 0;
    std::int64_t lastPlayed_ = 0;
    bool running_ = false;
};

}  // namespace auren
