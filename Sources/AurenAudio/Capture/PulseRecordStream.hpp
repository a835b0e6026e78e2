#pragma once

#include <pulse/stream.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseSourceStandby.hpp"

namespace auren {

// A record stream of 32-bit float interleaved samples on one connection,
// delivered in buffers of a fixed number of frames, or of a larger steady
// number once the first buffer is out (a quick first buffer, then fewer
// hand-offs). Each buffer carries its
// first frame's position in the stream (holes the server reports advance the
// position without samples) and that frame's capture time on the host clock
// (CLOCK_MONOTONIC, seconds), worked out from the server's timing of the
// stream rather than from the buffer's arrival. A buffer goes out once its
// last frame has been captured: a monitor, whose output renders ahead of
// what plays, has its samples held until they play.
class PulseRecordStream {
public:
    struct Options {
        std::string name;                       // the stream's media name
        std::optional<std::string> device;      // a source name; none = the server's default source
        std::uint32_t sampleRate = 48000;
        int channels = 1;
        std::uint32_t bufferFrames = 4800;      // frames per delivered buffer
        // Frames per buffer after the first one, asked of the server then
        // too; 0 (or no more than bufferFrames) keeps bufferFrames.
        std::uint32_t steadyBufferFrames = 0;
        bool dontMove = false;                  // stay on this source: never moved by the server
        std::optional<std::uint32_t> monitorSinkInput;  // record only this sink input (device = its sink's monitor)
        bool corked = false;                    // open the stream without letting samples flow
        // Where the stream's source is held between a stop and the next
        // start (holdSource()); a start releases its source there.
        std::shared_ptr<PulseSourceStandby> standby;
    };

    struct Buffer {
        std::vector<float> samples;   // frames × channels, interleaved
        std::size_t frames;
        std::int64_t sampleTime;      // position of the first frame in the stream
        double hostSeconds;           // capture time of the first frame
    };

    enum class Event {
        moved,  // the server moved the stream to another source
        ended,  // the server ended the stream (its source went away, it was killed) or the connection was lost
    };

    // Handlers run on the connection's loop thread (during drain(), on its
    // caller's thread with the connection's lock held) and must not block on
    // the connection nor destroy this stream.
    PulseRecordStream(PulseConnection& connection, Options options, std::function<void(Buffer)> onBuffer,
                      std::function<void(Event)> onEvent);
    ~PulseRecordStream();

    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Connects and returns once samples flow. Throws PulseError (PA_ERR_ACCESS
    // when the server refuses to let us record). Not on the loop's thread.
    void start();
    // Disconnects; no handler runs after it returns. Harmless when not started.
    // Not on the loop's thread.
    void stop();
    // Asks the standby, when there is one, to hold the source this stream
    // records, before a stop. Not on the loop's thread.
    void holdSource();
    // Delivers what the stream captured up to the call, as the server's
    // timing of the stream places it: the samples the source still holds
    // (the latency the server reports) and those held back, up to the frame
    // captured at the call; what lies beyond it is dropped. It waits for
    // them the time a buffer of the size the stream had takes to fill, plus
    // `limit`. The stream keeps running at the quick size (hurry()); stop()
    // follows. Not on the loop's thread.
    void drain(std::chrono::milliseconds limit = drainLimit);
    // How long a drain waits for the server at most beyond one buffer's
    // time, unless told otherwise.
    static constexpr std::chrono::milliseconds drainLimit{500};
    // Asks the server for the quick buffer size again, for the rest of this
    // connection: the source then hands over what it holds in short blocks,
    // and a drain that follows gets it sooner. What is pending beyond the
    // quick size and captured by now is delivered at once. Streams that stop
    // together hurry together before the first drain, so that their waits
    // overlap. Not on the loop's thread.
    void hurry();

    // The same from the loop's thread (a callback) or with its lock held:
    // connect() returns at once and a stream that cannot start reports
    // Event::ended; it throws PulseError only when it cannot even ask.
    void connect();
    void disconnect();

    const Options& options() const noexcept { return options_; }

private:
    static void stateChanged(pa_stream* stream, void* userdata);
    static void readable(pa_stream* stream, std::size_t bytes, void* userdata);
    static void moved(pa_stream* stream, void* userdata);

    // With the loop's lock held: every full buffer captured by now; the
    // first `frames` pending.
    void deliverDue();
    void deliver(std::size_t frames);
    std::int64_t pendingFrames() const;
    // After the first buffer (unless the stream hurries): the steady buffer
    // size, asked of the server too, and the stream settled on its
    // connection, with the slack its steady buffers allow.
    void settleBuffer();
    // With the loop's lock held: hurry().
    void quicken();
    // With the loop's lock held: `frames` per buffer from now on, asked of
    // the server too.
    void resize(std::uint32_t frames);
    double hostSecondsOf(std::int64_t position) const;
    // The stream latency the server reports, negative for a monitor ahead of
    // its source; 0 without a reading.
    double latencySeconds() const;
    // The stream position of the frame captured now (with the lock held).
    std::int64_t capturedUpTo() const;
    void reportEnd();
    // The name of the source the stream records, once it runs; empty before.
    // With the loop's lock held.
    std::string sourceName() const;

    PulseConnection& connection_;
    const Options options_;
    std::function<void(Buffer)> onBuffer_;
    std::function<void(Event)> onEvent_;
    pa_stream* stream_ = nullptr;
    bool endReported_ = false;
    bool hurried_ = false;  // back at the quick size for good: the stream is about to stop
    struct Placed {
        std::int64_t position;
        double hostSeconds;
    };
    std::optional<Placed> first_;  // the first buffer delivered since the stream connected
    std::vector<float> pending_;
    std::uint32_t bufferFrames_ = 0;  // frames per buffer now: options_.bufferFrames until the first is out
    std::int64_t pendingStart_ = 0;  // stream position of pending_'s first frame
    std::int64_t position_ = 0;      // stream position of the next frame read
    std::int64_t readIndex_ = 0;     // stream position of the server's read index (the piece being read)
};

}  // namespace auren
