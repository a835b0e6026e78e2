/*
 * Holds a source by keeping one corked record stream per source name on a shared connection, which
 * the first hold() makes and releaseAll() drops. A later hold() that finds the connection down
 * discards it with its streams and starts afresh. Each method that touches the map takes mutex_
 * first and the connection's loop lock second, and new code must keep that order. Streams are
 * closed under the loop lock.
 */
#include "AurenAudio/Capture/PulseSourceStandby.hpp"

#include <pulse/stream.h>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseStreamSetup.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// Wakes the waitUntil() in hold(), so that it looks at the stream's state again.
void signalStandbyConnection(pa_stream*, void* userdata) { static_cast<PulseConnection*>(userdata)->signal(); }

}  // namespace

PulseSourceStandby::PulseSourceStandby() = default;

PulseSourceStandby::~PulseSourceStandby() { releaseAll(); }

void PulseSourceStandby::hold(const Source& source) {
    MutexLock lock(mutex_);
    // The upper bound also protects the cast to 8 bits in newRecordStream(), where 257 channels
    // would turn into 1.
    if (source.name.empty() || source.channels < 1 || source.channels > static_cast<int>(PA_CHANNELS_MAX)) return;
    if (connection_) {
        // A connection the server dropped took its holds with it.
        bool up = true;
        {
            // The loop lock ends with this block because the connection it refers to may be
            // destroyed just below.
            PulseConnection::Lock loop(*connection_);
            up = connection_->isUp();
            if (!up) {
                for (auto& [name, stream] : holds_) PulseConnection::closeStream(stream);
            }
        }
        if (!up) {
            holds_.clear();
            connection_.reset();
        }
    }
    if (!connection_) {
        try {
            connection_ = std::make_unique<PulseConnection>("Murmel standby", "auren.standby");
        } catch (const PulseError&) {
            return;
        }
    }
    PulseConnection::Lock loop(*connection_);
    const auto found = holds_.find(source.name);
    if (found != holds_.end()) {
        // A ready hold stays as it is, even when this call asks for another rate or buffer size;
        // one in any other state is replaced.
        if (pa_stream_get_state(found->second) == PA_STREAM_READY) return;
        PulseConnection::closeStream(found->second);
        holds_.erase(found);
    }
    pa_stream* stream = PulseStreamSetup::newRecordStream(connection_->context(), "Paused recording",
                                                          source.sampleRate, source.channels);
    if (stream == nullptr) return;
    pa_stream_set_state_callback(stream, &signalStandbyConnection, connection_.get());
    const pa_buffer_attr attributes = PulseStreamSetup::recordBuffer(stream, source.bufferFrames);
    // Adjusting the latency makes the fragment size count for the source itself, and forbidding
    // moves keeps the stream on the source it is filed under.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, source.name.c_str(), &attributes, flags) < 0) {
        PulseConnection::closeStream(stream);
        return;
    }
    try {
        // The wait ends on failure as well as on success, hence the check for the ready state
        // after it.
        connection_->waitUntil([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
    } catch (const PulseError&) {
        PulseConnection::closeStream(stream);
        return;
    }
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        PulseConnection::closeStream(stream);
        return;
    }
    holds_.emplace(source.name, stream);
}

void PulseSourceStandby::release(const std::string& source) {
    MutexLock lock(mutex_);
    const auto found = holds_.find(source);
    if (found == holds_.end()) return;
    {
        // A hold in the map implies a connection, since both are cleared together.
        PulseConnection::Lock loop(*connection_);
        PulseConnection::closeStream(found->second);
    }
    holds_.erase(found);
}

void PulseSourceStandby::releaseAll() {
    MutexLock lock(mutex_);
    if (!connection_) return;
    {
        PulseConnection::Lock loop(*connection_);
        for (auto& [name, stream] : holds_) PulseConnection::closeStream(stream);
    }
    holds_.clear();
    connection_.reset();
}

std::vector<std::string> PulseSourceStandby::heldSources() {
    MutexLock lock(mutex_);
    std::vector<std::string> names;
    if (!connection_) return names;
    PulseConnection::Lock loop(*connection_);
    for (const auto& [name, stream] : holds_) {
        // A hold that has failed is left out here but stays in the map until it is replaced or
        // released.
        if (pa_stream_get_state(stream) == PA_STREAM_READY) names.push_back(name);
    }
    return names;
}

bool PulseSourceStandby::microphoneAccess(const std::function<bool()>& ask) {
    // Only a grant is stored, so a refusal is asked again next time.
    if (microphoneGranted_.load()) return true;
    const bool granted = ask();
    if (granted) microphoneGranted_.store(true);
    return granted;
}

}  // namespace auren
