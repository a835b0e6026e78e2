/*
 * Feeds decoded float samples to a PulseAudio stream from the calling thread, while the stream's
 * callbacks run on the connection's loop thread. The callbacks record an answer where there is one
 * and signal, which has a waiting caller test its condition again. The stream, the stop flag and
 * the two answers are shared between the threads under the loop's lock. start() must succeed
 * before playToEnd(), which writes the blocks, drains the stream and then asks how far the server
 * has read.
 */
#include "AurenSynthesis/Playback/PulseFilePlayer.hpp"

#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <span>
#include <string>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

namespace {
constexpr const char* playbackStartFailure = "Audio playback could not start.";
}  // namespace

PulseFilePlayer::PulseFilePlayer(const std::filesystem::path& file)
    : decoder_(std::make_unique<AudioFileDecoder>(file)) {}

// The connection is null when start() was not called or could not connect. The lock's scope ends
// before the connection is reset, because the lock refers to that connection.
PulseFilePlayer::~PulseFilePlayer() {
    if (connection_ == nullptr) return;
    if (stream_ != nullptr) {
        PulseConnection::Lock lock(*connection_);
        PulseConnection::closeStream(stream_);
        stream_ = nullptr;
    }
    connection_.reset();
}

void PulseFilePlayer::start() {
    const int channels = decoder_->channels();
    const int rate = decoder_->sampleRate();
    // The clamps keep the narrowing casts from wrapping: 257 channels would become 1 and pass as
    // valid, whereas 255 is above PulseAudio's limit and is refused below.
    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(std::max(rate, 0)),
                        static_cast<std::uint8_t>(std::clamp(channels, 0, 255))};
    if (pa_sample_spec_valid(&format) == 0 || channels > static_cast<int>(PA_CHANNELS_MAX)) {
        throw AurenError::unavailable(playbackStartFailure);
    }
    // Two channels of 4-byte floats make a frame of 8 bytes.
    frameBytes_ = pa_frame_size(&format);
    try {
        connection_ = std::make_unique<PulseConnection>("Murmel speech playback", "auren-playback");
    } catch (const PulseError&) {
        throw AurenError::unavailable(playbackStartFailure);
    }
    PulseConnection::Lock lock(*connection_);
    pa_channel_map map;
    if (pa_channel_map_init_auto(&map, format.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
        throw AurenError::unavailable(playbackStartFailure);
    }
    stream_ = pa_stream_new(connection_->context(), "Speech", &format, &map);
    if (stream_ == nullptr) throw AurenError::unavailable(playbackStartFailure);
    // The callbacks are set before connecting, so that the first state change already signals the
    // wait below.
    pa_stream_set_state_callback(stream_, streamStateChanged, this);
    pa_stream_set_write_callback(stream_, streamWritable, this);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, nullptr, flags, nullptr, nullptr) != 0) {
        throw AurenError::unavailable(playbackStartFailure);
    }
    try {
        // Leaving the creating state can mean ready, failed or terminated, so the state is tested
        // again after the wait.
        connection_->waitUntil([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
    } catch (const PulseError&) {
        throw AurenError::unavailable(playbackStartFailure);
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) throw AurenError::unavailable(playbackStartFailure);
}

std::int64_t PulseFilePlayer::playToEnd(const std::stop_token& stop) {
    if (stream_ == nullptr) throw AurenError::unavailable(playbackStartFailure);
    // The callback runs in the thread that asks for the stop, or right here if the stop was asked
    // earlier, and takes the loop's lock itself. It is therefore registered while this thread does
    // not hold the lock. Being declared before the locks, it is also destroyed after them; its
    // destructor waits for a running callback, which could not finish while this thread held the
    // lock.
    std::stop_callback wake(stop, [this] {
        PulseConnection::Lock lock(*connection_);
        stopped_ = true;
        connection_->signal();
    });
    std::span<const float> pending;
    for (;;) {
        if (pending.empty()) {
            pending = decoder_->next();  // decoded outside the loop's lock
            if (pending.empty()) break;
        }
        PulseConnection::Lock lock(*connection_);
        try {
            connection_->waitUntil([this] {
                return stopped_ || streamGone() || pa_stream_writable_size(stream_) >= frameBytes_;
            });
        } catch (const PulseError&) {
            failPlaying();
        }
        // The stop is tested first, so a playback that was stopped ends as cancelled even if the
        // stream has gone as well.
        if (stopped_) throw CancellationError();
        if (streamGone()) failPlaying();
        // Rounds the room down to whole frames: with 8-byte frames, 20 writable bytes give 20 / 8
        // * 8 = 16.
        const std::size_t writable = pa_stream_writable_size(stream_) / frameBytes_ * frameBytes_;
        const std::size_t bytes = std::min(writable, pending.size_bytes());
        // Without a free callback PulseAudio copies the samples, so the decoder's block need not
        // outlive the call.
        if (pa_stream_write(stream_, pending.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) != 0) failPlaying();
        pending = pending.subspan(bytes / sizeof(float));
    }
    PulseConnection::Lock lock(*connection_);
    // The timing is asked for after the drain has finished, so the read index covers everything
    // that was written. The lock stays held to the end because the timing info belongs to the
    // stream.
    finishOperation(pa_stream_drain(stream_, streamDrained, this), drained_);
    finishOperation(pa_stream_update_timing_info(stream_, timingUpdated, this), timed_);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->read_index_corrupt != 0) failPlaying();
    // The read index counts bytes: 384000 bytes in 8-byte frames are 48000 frames.
    return timing->read_index / static_cast<std::int64_t>(frameBytes_);
}

// `answer` is a reference because the operation's callback changes the member during the wait; a
// copy would stay pending. The operation's reference is dropped on each path that received one.
void PulseFilePlayer::finishOperation(pa_operation* operation, const Answer& answer) {
    if (operation == nullptr) failPlaying();
    try {
        connection_->waitUntil([&] { return answer != Answer::pending || stopped_ || streamGone(); });
    } catch (const PulseError&) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        failPlaying();
    }
    // Still pending means that a stop or the stream's end broke the wait; cancelling keeps the
    // callback from running later.
    if (answer == Answer::pending) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (stopped_) throw CancellationError();
    if (answer != Answer::done) failPlaying();
}

bool PulseFilePlayer::streamGone() const {
    const auto state = pa_stream_get_state(stream_);
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

// A stream can end without an error on the context; the reason given is then a terminated
// connection. Callers hold the loop's lock.
void PulseFilePlayer::failPlaying() const {
    const int code = pa_context_errno(connection_->context());
    throw AurenError::io(std::string("Audio playback stopped: ") +
                         pa_strerror(code != PA_OK ? code : PA_ERR_CONNECTIONTERMINATED) + ".");
}

void PulseFilePlayer::streamStateChanged(pa_stream*, void* userdata) {
    static_cast<PulseFilePlayer*>(userdata)->connection_->signal();
}

void PulseFilePlayer::streamWritable(pa_stream*, std::size_t, void* userdata) {
    static_cast<PulseFilePlayer*>(userdata)->connection_->signal();
}

void PulseFilePlayer::streamDrained(pa_stream*, int success, void* userdata) {
    auto* player = static_cast<PulseFilePlayer*>(userdata);
    player->drained_ = success != 0 ? Answer::done : Answer::failed;
    player->connection_->signal();
}

void PulseFilePlayer::timingUpdated(pa_stream*, int success, void* userdata) {
    auto* player = static_cast<PulseFilePlayer*>(userdata);
    player->timed_ = success != 0 ? Answer::done : Answer::failed;
    player->connection_->signal();
}

}  // namespace auren
