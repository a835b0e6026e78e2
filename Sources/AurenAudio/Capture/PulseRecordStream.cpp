#include "AurenAudio/Capture/PulseRecordStream.hpp"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "AurenAudio/Capture/HostClock.hpp"
#include "AurenAudio/Capture/PulseStreamSetup.hpp"

namespace auren {

PulseRecordStream::PulseRecordStream(PulseConnection& connection, Options options,
                                     std::function<void(Buffer)> onBuffer, std::function<void(Event)> onEvent)
    : connection_(connection), options_(std::move(options)), onBuffer_(std::move(onBuffer)),
      onEvent_(std::move(onEvent)), bufferFrames_(options_.bufferFrames) {
    pending_.reserve(static_cast<std::size_t>(options_.bufferFrames) * static_cast<std::size_t>(options_.channels));
}

PulseRecordStream::~PulseRecordStream() {
    if (pa_threaded_mainloop_in_thread(connection_.mainloop()) != 0) {
        disconnect();
    } else {
        stop();
    }
}

void PulseRecordStream::start() {
    std::string source;
    {
        PulseConnection::Lock lock(connection_);
        if (stream_ != nullptr) return;
        connect();
        int failure = 0;
        try {
            connection_.waitUntil([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
            if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
                failure = pa_context_errno(connection_.context());
                if (failure == PA_OK) failure = PA_ERR_UNKNOWN;
            }
        } catch (const PulseError& error) {
            failure = error.code();
        }
        if (failure != 0) {
            disconnect();
            throw PulseError(failure);
        }
        source = sourceName();
    }
    // This stream now keeps its source serving: the hold is no longer needed.
    if (options_.standby && !source.empty()) options_.standby->release(source);
}

void PulseRecordStream::holdSource() {
    if (!options_.standby) return;
    std::string source;
    {
        PulseConnection::Lock lock(connection_);
        source = sourceName();
    }
    if (source.empty()) return;
    options_.standby->hold({source, options_.sampleRate, options_.channels, options_.bufferFrames});
}

std::string PulseRecordStream::sourceName() const {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return {};
    const char* name = pa_stream_get_device_name(stream_);
    return name != nullptr ? std::string(name) : std::string();
}

void PulseRecordStream::connect() {
    if (stream_ != nullptr) return;
    if (!connection_.isUp()) throw PulseError(PA_ERR_CONNECTIONTERMINATED);
    stream_ = PulseStreamSetup::newRecordStream(connection_.context(), options_.name, options_.sampleRate,
                                                options_.channels);
    if (stream_ == nullptr) throw PulseError(pa_context_errno(connection_.context()));
    endReported_ = false;
    hurried_ = false;
    first_.reset();
    bufferFrames_ = options_.bufferFrames;
    pending_.clear();
    pendingStart_ = 0;
    position_ = 0;
    readIndex_ = 0;
    if (options_.monitorSinkInput && pa_stream_set_monitor_stream(stream_, *options_.monitorSinkInput) < 0) {
        const int code = pa_context_errno(connection_.context());
        pa_stream_unref(stream_);
        stream_ = nullptr;
        throw PulseError(code);
    }
    pa_stream_set_state_callback(stream_, &PulseRecordStream::stateChanged, this);
    pa_stream_set_read_callback(stream_, &PulseRecordStream::readable, this);
    pa_stream_set_moved_callback(stream_, &PulseRecordStream::moved, this);

    const pa_buffer_attr attributes = PulseStreamSetup::recordBuffer(stream_, options_.bufferFrames);
    int flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE;
    if (options_.dontMove) flags |= PA_STREAM_DONT_MOVE;
    if (options_.corked) flags |= PA_STREAM_START_CORKED;
    const char* device = options_.device ? options_.device->c_str() : nullptr;
    if (pa_stream_connect_record(stream_, device, &attributes, static_cast<pa_stream_flags_t>(flags)) < 0) {
        const int code = pa_context_errno(connection_.context());
        disconnect();
        throw PulseError(code);
    }
}

void PulseRecordStream::stop() {
    PulseConnection::Lock lock(connection_);
    disconnect();
}

void PulseRecordStream::hurry() {
    PulseConnection::Lock lock(connection_);
    quicken();
}

void PulseRecordStream::drain(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::int64_t stop = 0;
    {
        PulseConnection::Lock lock(connection_);
        if (stream_ == nullptr) return;
        // A source that serves steady buffers holds back up to one of them
        // (the block under way ends before a shorter one begins): it comes
        // within a buffer's time.
        deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(bufferFrames_) / options_.sampleRate));
        quicken();
        stop = capturedUpTo();
    }
    // The loop thread delivers what arrives while the lock is released
    // between checks.
    for (;;) {
        {
            PulseConnection::Lock lock(connection_);
            if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) break;
            readable(stream_, 0, this);
            if (position_ >= stop) break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PulseConnection::Lock lock(connection_);
    // What a source holds beyond the call (a monitor's audio that plays
    // after it, the samples a microphone took meanwhile) is not the
    // stream's any more.
    const std::int64_t before = std::clamp<std::int64_t>(stop - pendingStart_, 0, pendingFrames());
    deliver(static_cast<std::size_t>(before));
    pending_.clear();
    pendingStart_ = position_;
}

void PulseRecordStream::disconnect() {
    if (stream_ == nullptr) return;
    PulseConnection::closeStream(stream_);
    stream_ = nullptr;
    connection_.streamGone(this);
}

void PulseRecordStream::stateChanged(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    self->connection_.signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A new stream times its start closely (the first buffer places it on
    // the host clock): the loop thread's timers keep time until it settles.
    if (state == PA_STREAM_READY) self->connection_.streamStarting(self);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        self->connection_.streamGone(self);
        self->reportEnd();
    }
}

void PulseRecordStream::moved(pa_stream*, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    if (self->onEvent_) self->onEvent_(Event::moved);
}

void PulseRecordStream::reportEnd() {
    if (endReported_) return;
    endReported_ = true;
    if (onEvent_) onEvent_(Event::ended);
}

void PulseRecordStream::readable(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(self->options_.channels);
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        const std::size_t frames = bytes / frameBytes;
        if (data == nullptr) {
            // A hole: the position moves on without samples.
            self->deliver(self->pendingFrames());
            self->position_ += static_cast<std::int64_t>(frames);
            self->pendingStart_ = self->position_;
        } else {
            const auto* samples = static_cast<const float*>(data);
            self->pending_.insert(self->pending_.end(), samples,
                                  samples + frames * static_cast<std::size_t>(self->options_.channels));
            self->position_ += static_cast<std::int64_t>(frames);
        }
        pa_stream_drop(stream);
        self->readIndex_ = self->position_;
    }
    self->deliverDue();
}

// Every full buffer whose last frame was captured by now. A source that runs
// ahead of the host clock (a monitor: the output it records renders ahead of
// what plays) has its buffers held back until their audio plays, so that
// what a stream delivers never lies after the moment it is delivered.
void PulseRecordStream::deliverDue() {
    for (;;) {
        const std::size_t frames = bufferFrames_;
        if (static_cast<std::size_t>(pendingFrames()) < frames) return;
        if (pendingStart_ + static_cast<std::int64_t>(frames) > capturedUpTo()) return;
        deliver(frames);
    }
}

void PulseRecordStream::deliver(std::size_t frames) {
    if (frames == 0) return;
    const std::size_t count = frames * static_cast<std::size_t>(options_.channels);
    std::vector<float> samples;
    if (count >= pending_.size()) {
        samples = std::exchange(pending_, {});
    } else {
        samples.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    const std::int64_t start = pendingStart_;
    const double hostSeconds = hostSecondsOf(start);
    const bool firstOut = !first_;
    if (firstOut) first_ = Placed{start, hostSeconds};
    pendingStart_ += static_cast<std::int64_t>(frames);
    if (onBuffer_) onBuffer_(Buffer{std::move(samples), frames, start, hostSeconds});
    if (firstOut) settleBuffer();
    if (pending_.empty()) {
        pending_.reserve(static_cast<std::size_t>(bufferFrames_) * static_cast<std::size_t>(options_.channels));
    }
}

std::int64_t PulseRecordStream::pendingFrames() const {
    return static_cast<std::int64_t>(pending_.size() / static_cast<std::size_t>(options_.channels));
}

// A start (and the quick resume after a pause) needs the first buffer soon;
// later ones may come in larger pieces, each one wake-up fewer.
// Once settled, the library's periodic timing questions need not come on
// time: each waits for the next steady buffer's arrival, which wakes the
// loop anyway.
void PulseRecordStream::settleBuffer() {
    if (hurried_ || stream_ == nullptr) return;
    std::chrono::nanoseconds slack(0);
    if (options_.steadyBufferFrames > bufferFrames_) {
        resize(options_.steadyBufferFrames);
        slack = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(static_cast<double>(bufferFrames_) / options_.sampleRate));
    }
    connection_.streamSettled(this, slack);
}

void PulseRecordStream::quicken() {
    hurried_ = true;
    if (bufferFrames_ <= options_.bufferFrames || stream_ == nullptr) return;
    resize(options_.bufferFrames);
    // A fresh reading of the latency for what follows, asked now rather
    // than by a timer that may run late.
    if (pa_operation* operation = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
    deliverDue();
}

void PulseRecordStream::resize(std::uint32_t frames) {
    bufferFrames_ = frames;
    const pa_buffer_attr attributes = PulseStreamSetup::recordBuffer(stream_, bufferFrames_);
    if (pa_operation* operation = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
}

// The stream latency is counted from the server's read index: the first
// frame of the piece being read, which moves on only once the piece is
// dropped. That frame was captured one latency ago; other frames lie their
// distance from it before or after.
double PulseRecordStream::hostSecondsOf(std::int64_t position) const {
    const double now = hostClockSeconds();
    return now - latencySeconds() - static_cast<double>(readIndex_ - position) / options_.sampleRate;
}

// The frame captured now, by the later of two accounts: one latency after
// the read index's frame (beyond what has arrived for a source that
// delivers late, before it for one that runs ahead), and where the first
// buffer's time places it by sample count, as whoever places the buffers on
// a timeline does. The server's latency follows the device's own clock; the
// first buffer's time agrees with the timeline the stream's audio is put on
// even when its own reading of the latency was off.
std::int64_t PulseRecordStream::capturedUpTo() const {
    const std::int64_t byLatency =
        readIndex_ + static_cast<std::int64_t>(std::floor(latencySeconds() * options_.sampleRate));
    if (!first_) return byLatency;
    const double since = hostClockSeconds() - first_->hostSeconds;
    return std::max(byLatency, first_->position + static_cast<std::int64_t>(std::floor(since * options_.sampleRate)));
}

double PulseRecordStream::latencySeconds() const {
    pa_usec_t latency = 0;
    int negative = 0;
    if (stream_ == nullptr || pa_stream_get_latency(stream_, &latency, &negative) != 0) return 0;
    return static_cast<double>(latency) / 1e6 * (negative != 0 ? -1 : 1);
}

}  // namespace auren
