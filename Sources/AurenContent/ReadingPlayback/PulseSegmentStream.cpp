/*
 * Plays the node's frames on a sound server stream and reports back which buffers have been heard.
 * The owner's thread opens, corks and closes the stream under the connection's lock, while the
 * loop thread answers the server's callbacks. There a write request renders node frames into the
 * scratch buffer and writes them, and the played position then releases finished completions to
 * the owner. A changed default sink or a lost server reaches the owner through the same
 * interruption callback.
 */
#include "AurenContent/ReadingPlayback/PulseSegmentStream.hpp"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

constexpr const char* segmentStreamStartFailure = "Audio playback could not start.";
constexpr const char* segmentStreamUnreachable = "The sound server could not be reached to play the reading.";
// How far ahead of the server the stream is kept: what a buffer scheduled
// onto an idle stream waits before it is heard.
constexpr double segmentStreamLeadSeconds = 0.15;

}  // namespace

// The sink name is read before the subscription starts, so the first server event already has a
// name to compare with. A PulseError from any of these steps becomes AurenError::unavailable.
PulseSegmentStream::PulseSegmentStream(Request request) : request_(std::move(request)) {
    try {
        connection_ = std::make_unique<PulseConnection>("Murmel reading playback", "auren-reading");
        defaultSink_ = connection_->serverInfo().defaultSinkName;
        connection_->setLostHandler([this] {
            // The flag keeps a lost server to a single interruption.
            if (lost_) return;
            lost_ = true;
            if (request_.interrupted) request_.interrupted();
        });
        const auto serverChanged = [this](pa_subscription_event_type_t facility, pa_subscription_event_type_t,
                                          std::uint32_t) {
            // The event does not say what changed, so the server is asked for its current default
            // sink. Unreferencing the operation drops only the handle; the answer still arrives.
            if (facility != PA_SUBSCRIPTION_EVENT_SERVER) return;
            // The answer comes on the loop thread, while the connection lives.
            if (pa_operation* operation =
                    pa_context_get_server_info(connection_->context(), serverInfoArrived, this)) {
                pa_operation_unref(operation);
            }
        };
        connection_->subscribe(PA_SUBSCRIPTION_MASK_SERVER, serverChanged);
    } catch (const PulseError&) {
        connection_.reset();
        throw AurenError::unavailable(segmentStreamUnreachable);
    }
}

PulseSegmentStream::~PulseSegmentStream() {
    // The stream belongs to the connection's context and is closed under its lock, so it has to go
    // first.
    closeStream();
    connection_.reset();
}

void PulseSegmentStream::serverInfoArrived(pa_context*, const pa_server_info* info, void* userdata) {
    // A failed query answers with null and leaves the known sink as it is.
    if (info == nullptr) return;
    const char* name = info->default_sink_name;
    static_cast<PulseSegmentStream*>(userdata)->defaultSinkSeen(name != nullptr ? name : "");
}

void PulseSegmentStream::defaultSinkSeen(const std::string& name) {
    // Server events also come for other changes, such as a new default source, and those must not
    // interrupt playback.
    if (name == defaultSink_) return;
    defaultSink_ = name;
    if (request_.interrupted) request_.interrupted();
}

void PulseSegmentStream::start() {
    PulseConnection::Lock lock(*connection_);
    // A paused stream is still open and is reused, so it goes on from where it was held.
    if (stream_ == nullptr) {
        const auto rate = static_cast<std::uint32_t>(std::lround(request_.format.sampleRate()));
        pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, rate,
                            static_cast<std::uint8_t>(std::clamp(request_.format.channels(), 0, 255))};
        pa_channel_map map;
        if (pa_sample_spec_valid(&sampleFormat) == 0 ||
            pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
            throw AurenError::unavailable(segmentStreamStartFailure);
        }
        frameBytes_ = pa_frame_size(&sampleFormat);
        stream_ = pa_stream_new(connection_->context(), "Reading", &sampleFormat, &map);
        if (stream_ == nullptr) throw AurenError::unavailable(segmentStreamStartFailure);
        // The callbacks are set before connecting so that no state change is missed.
        pa_stream_set_state_callback(stream_, stateChanged, this);
        pa_stream_set_write_callback(stream_, writable, this);
        pa_stream_set_latency_update_callback(stream_, timingUpdated, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        // At 48000 Hz in stereo, 0.15 s is 7200 frames of 8 bytes, so 57600 bytes. The fields set
        // to -1 leave the choice to the server.
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(
            static_cast<pa_usec_t>(segmentStreamLeadSeconds * 1e6), &sampleFormat));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        // The played position as the server last told it, not interpolated
        // between its reports: the interpolation runs ahead of what the sink
        // has played, and a buffer reported played too early has its end cut
        // off when the output stops on that report.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) != 0) {
            closeStream();
            throw AurenError::unavailable(segmentStreamStartFailure);
        }
        bool ready = false;
        try {
            // The state leaves CREATING on success and on failure alike, so READY is tested
            // afterwards. A PulseError during the wait leaves ready false and ends in the same
            // AurenError.
            connection_->waitUntil([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
            ready = pa_stream_get_state(stream_) == PA_STREAM_READY;
        } catch (const PulseError&) {
        }
        if (!ready) {
            closeStream();
            throw AurenError::unavailable(segmentStreamStartFailure);
        }
    }
    if (pa_stream_is_corked(stream_) > 0) {
        if (pa_operation* operation = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(operation);
    }
    // Frames go in at once rather than at the server's next request.
    fill(pa_stream_writable_size(stream_));
}

void PulseSegmentStream::pause() {
    PulseConnection::Lock lock(*connection_);
    if (stream_ == nullptr) return;
    if (pa_operation* operation = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(operation);
}

void PulseSegmentStream::stop() { closeStream(); }

// A failing start calls this with the lock already held, so the lock must allow being taken twice
// on one thread. Clearing the pointer makes the next start open a new stream.
void PulseSegmentStream::closeStream() {
    if (connection_ == nullptr) return;
    PulseConnection::Lock lock(*connection_);
    if (stream_ == nullptr) return;
    PulseConnection::closeStream(stream_);
    stream_ = nullptr;
}

std::optional<std::int64_t> PulseSegmentStream::playedFrames() {
    PulseConnection::Lock lock(*connection_);
    return playedLocked();
}

std::optional<std::int64_t> PulseSegmentStream::playedLocked() const {
    if (stream_ == nullptr) return std::nullopt;
    pa_usec_t time = 0;
    // This fails until the server has sent its first timing.
    if (pa_stream_get_time(stream_, &time) != 0) return std::nullopt;
    // Microseconds become whole frames: 1500000 at 48000 Hz gives 72000. Rounding down keeps a
    // partly played frame from counting as heard.
    const double frames = std::floor(static_cast<double>(time) * request_.format.sampleRate() / 1e6);
    // Never past what the stream was given.
    return std::min(static_cast<std::int64_t>(frames), request_.node->sampleTime());
}

void PulseSegmentStream::fill(std::size_t bytes) {
    if (stream_ == nullptr || frameBytes_ == 0) return;
    // Only whole frames are written: 1030 bytes at 8 bytes a frame give 128 frames, which need 256
    // floats of scratch space.
    const std::size_t frames = bytes / frameBytes_;
    if (frames == 0) return;
    scratch_.resize(frames * frameBytes_ / sizeof(float));
    if (!request_.node->render(scratch_)) return;
    // With no free callback the library copies the data, so the scratch buffer can be reused
    // straight away.
    pa_stream_write(stream_, scratch_.data(), frames * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
}

void PulseSegmentStream::reportPlayed() {
    const auto played = playedLocked();
    if (!played) return;
    auto due = request_.node->takeFinished(*played);
    if (!due.empty() && request_.played) request_.played(std::move(due));
}

void PulseSegmentStream::writable(pa_stream*, std::size_t bytes, void* userdata) {
    auto* self = static_cast<PulseSegmentStream*>(userdata);
    self->fill(bytes);
    self->reportPlayed();
}

// Timing updates release completions even when the server is not asking for more frames, as when
// the last buffers drain.
void PulseSegmentStream::timingUpdated(pa_stream*, void* userdata) {
    static_cast<PulseSegmentStream*>(userdata)->reportPlayed();
}

void PulseSegmentStream::stateChanged(pa_stream*, void* userdata) {
    // Wakes the wait in start, which then checks the state again.
    static_cast<PulseSegmentStream*>(userdata)->connection_->signal();
}

}  // namespace auren
