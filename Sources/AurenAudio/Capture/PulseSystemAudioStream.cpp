#include "AurenAudio/Capture/PulseSystemAudioStream.hpp"

#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <unistd.h>

#include <algorithm>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseMicrophoneEngine.hpp"
#include "AurenAudio/Capture/PulseRecordStream.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/TrackName.hpp"

namespace auren {

namespace {

constexpr const char* noServerMessage = "System audio capture requires a running sound server in the logged-in session.";
constexpr const char* noOutputMessage = "System audio capture requires a sound output in the logged-in session.";

std::string property(const PulseProperties& properties, const char* key) {
    const auto found = properties.find(key);
    return found != properties.end() ? found->second : std::string();
}

// The application a client of the server belongs to; none for one of this
// process, whose own sounds are never recorded.
std::optional<SystemAudioApplication> applicationOf(std::uint32_t client, const PulseProperties& properties) {
    if (property(properties, PA_PROP_APPLICATION_PROCESS_ID) == std::to_string(::getpid())) return std::nullopt;
    return SystemAudioApplication{client, property(properties, PA_PROP_APPLICATION_PROCESS_BINARY),
                                  property(properties, PA_PROP_APPLICATION_ID)};
}

std::unique_ptr<PulseConnection> connect(const char* name) {
    try {
        return std::make_unique<PulseConnection>(name, "auren.capture");
    } catch (const PulseError&) {
        throw AurenError::unavailable(noServerMessage);
    }
}

AurenError systemFailure(const PulseError& error) {
    return AurenError::unavailable(std::string("Cannot start system audio capture: ") + error.what() + ".");
}

}  // namespace

SystemAudioContent PulseSystemAudioStream::content() {
    const auto connection = connect("Murmel system audio");
    try {
        SystemAudioContent content;
        const std::string defaultSink = connection->serverInfo().defaultSinkName;
        const auto sinks = connection->sinks();
        content.hasOutput = std::any_of(sinks.begin(), sinks.end(), [&](const PulseSinkInfo& sink) {
            return !defaultSink.empty() && sink.name == defaultSink && !sink.monitorSourceName.empty();
        });
        for (const auto& client : connection->clients()) {
            if (auto application = applicationOf(client.index, client.properties)) {
                content.applications.push_back(std::move(*application));
            }
        }
        return content;
    } catch (const PulseError&) {
        throw AurenError::unavailable(noServerMessage);
    }
}

PulseSystemAudioStream::PulseSystemAudioStream(SystemStreamConfiguration configuration, SystemStreamOutput output,
                                               std::shared_ptr<PulseSourceStandby> standby)
    : configuration_(std::move(configuration)), output_(std::move(output)), standby_(std::move(standby)),
      connection_(connect("Murmel system audio")) {}

PulseSystemAudioStream::~PulseSystemAudioStream() { stop(); }

PulseSystemAudioStream::SinkTarget PulseSystemAudioStream::defaultSinkTarget() {
    try {
        const std::string name = connection_->serverInfo().defaultSinkName;
        for (const auto& sink : connection_->sinks()) {
            if (!name.empty() && sink.name == name && !sink.monitorSourceName.empty()) {
                return {sink.monitorSourceName, sink.channels};
            }
        }
    } catch (const PulseError&) {
        throw AurenError::unavailable(noServerMessage);
    }
    throw AurenError::unavailable(noOutputMessage);
}

void PulseSystemAudioStream::start() {
    if (!connection_) throw AurenError::unavailable(noServerMessage);
    const SinkTarget sink = defaultSinkTarget();
    if (configuration_.application) {
        startApplicationTracks(sink);
    } else {
        startSystemTrack(sink);
    }
    if (configuration_.captureMicrophone) startMicrophoneTrack();
}

std::unique_ptr<PulseRecordStream> PulseSystemAudioStream::makeTrackStream(
    const char* name, const std::optional<std::string>& device, int channels, bool dontMove,
    std::function<void(PulseRecordStream::Buffer)> onBuffer) {
    PulseRecordStream::Options options;
    options.name = name;
    options.device = device;
    options.sampleRate = static_cast<std::uint32_t>(SystemStreamConfiguration::sampleRate);
    options.channels = channels;
    options.bufferFrames = bufferFrames;
    options.steadyBufferFrames = steadyBufferFrames;
    options.dontMove = dontMove;
    options.standby = standby_;
    return std::make_unique<PulseRecordStream>(*connection_, options, std::move(onBuffer),
                                               [this](PulseRecordStream::Event event) {
                                                   if (event == PulseRecordStream::Event::ended) streamEnded();
                                               });
}

void PulseSystemAudioStream::startSystemTrack(const SinkTarget& sink) {
    systemChannels_ = sink.channels;
    system_ = makeTrackStream("System audio", sink.monitorSource, sink.channels, true,
                              [this](PulseRecordStream::Buffer buffer) {
                                  const double start = systemClock_.place(buffer.hostSeconds, buffer.sampleTime);
                                  output_.buffer(TrackName::system, std::move(buffer.samples), systemChannels_, start);
                              });
    try {
        system_->start();
    } catch (const PulseError& error) {
        throw systemFailure(error);
    }
}

// The pacing reader: its buffers are replaced by the mix of the
// application's streams over the same span.
void PulseSystemAudioStream::startApplicationTracks(const SinkTarget& sink) {
    mixer_.emplace(sink.channels, bufferFrames * 5);
    systemChannels_ = sink.channels;
    system_ = makeTrackStream("System audio", sink.monitorSource, sink.channels, true,
                              [this](PulseRecordStream::Buffer buffer) {
                                  ended_.clear();
                                  const double start = systemClock_.place(buffer.hostSeconds, buffer.sampleTime);
                                  output_.buffer(TrackName::system, mixer_->mix(buffer.frames), systemChannels_, start);
                              });
    try {
        system_->start();
        watchApplicationStreams();
        for (const auto& input : connection_->sinkInputs()) {
            PulseConnection::Lock lock(*connection_);
            considerSinkInput(input.index);
        }
    } catch (const PulseError& error) {
        throw systemFailure(error);
    }
}

// The streams that start and end, and the clients that go: what is known
// of a client is forgotten with it, since a server may give its index to a
// later one.
void PulseSystemAudioStream::watchApplicationStreams() {
    const auto mask =
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_CLIENT);
    connection_->subscribe(mask, [this](pa_subscription_event_type_t facility, pa_subscription_event_type_t kind,
                                        std::uint32_t index) {
        if (stopped_) return;
        if (facility == PA_SUBSCRIPTION_EVENT_CLIENT) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                applicationClients_.erase(index);
                clientsAsked_.erase(index);
            }
        } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            closeApplicationStream(index);
        } else {
            considerSinkInput(index);
        }
    });
}

// Asks the server about a playing stream and, when one of the application's
// clients plays it, opens a monitor of it (on its output's monitor source,
// which the server picks for a monitor stream). Streams of modules, which
// have no client, are nobody's.
void PulseSystemAudioStream::considerSinkInput(std::uint32_t index) {
    if (applicationStreams_.contains(index)) return;
    pa_operation* operation = pa_context_get_sink_input_info(
        connection_->context(), index,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* self = static_cast<PulseSystemAudioStream*>(userdata);
            if (eol != 0 || info == nullptr || self->stopped_ || info->client == PA_INVALID_INDEX) return;
            self->considerClient(info->client, info->index);
        },
        this);
    if (operation != nullptr) pa_operation_unref(operation);
}

// Whether a client is the application's is asked once, when a stream of it
// is first seen: the application may connect again at any time (a call
// joined after the recording began), and what its new client plays is its
// audio too. The streams seen meanwhile wait for the answer.
void PulseSystemAudioStream::considerClient(std::uint32_t client, std::uint32_t sinkInput) {
    if (const auto known = applicationClients_.find(client); known != applicationClients_.end()) {
        if (known->second) openApplicationStream(sinkInput);
        return;
    }
    auto& waiting = clientsAsked_[client];
    waiting.push_back(sinkInput);
    if (waiting.size() > 1) return;
    pa_operation* operation = pa_context_get_client_info(
        connection_->context(), client,
        [](pa_context*, const pa_client_info* info, int eol, void* userdata) {
            auto* self = static_cast<PulseSystemAudioStream*>(userdata);
            if (eol != 0 || info == nullptr || self->stopped_) return;
            self->clientKnown(info->index, PulseConnection::properties(info->proplist));
        },
        this);
    if (operation != nullptr) {
        pa_operation_unref(operation);
    } else {
        clientsAsked_.erase(client);
    }
}

void PulseSystemAudioStream::clientKnown(std::uint32_t client, const PulseProperties& properties) {
    const auto application = applicationOf(client, properties);
    const bool matches = application && application->matches(*configuration_.application);
    applicationClients_[client] = matches;
    const auto waiting = clientsAsked_.extract(client);
    if (!matches || waiting.empty()) return;
    for (const std::uint32_t sinkInput : waiting.mapped()) openApplicationStream(sinkInput);
}

void PulseSystemAudioStream::openApplicationStream(std::uint32_t index) {
    if (applicationStreams_.contains(index)) return;
    PulseRecordStream::Options options;
    options.name = "Application audio";
    options.sampleRate = static_cast<std::uint32_t>(SystemStreamConfiguration::sampleRate);
    options.channels = systemChannels_;
    options.bufferFrames = bufferFrames / 5;
    options.monitorSinkInput = index;
    auto stream = std::make_unique<PulseRecordStream>(
        *connection_, options,
        [this, index](PulseRecordStream::Buffer buffer) { mixer_->push(index, buffer.samples); },
        [this, index](PulseRecordStream::Event event) {
            if (event == PulseRecordStream::Event::ended && !stopped_) closeApplicationStream(index);
        });
    try {
        stream->connect();
    } catch (const PulseError&) {
        return;  // the stream went away meanwhile
    }
    mixer_->add(index);
    applicationStreams_.emplace(index, std::move(stream));
}

void PulseSystemAudioStream::closeApplicationStream(std::uint32_t index) {
    const auto found = applicationStreams_.find(index);
    if (found == applicationStreams_.end()) return;
    found->second->disconnect();
    ended_.push_back(std::move(found->second));
    applicationStreams_.erase(found);
    mixer_->remove(index);
}

void PulseSystemAudioStream::startMicrophoneTrack() {
    std::optional<PulseSourceInfo> source;
    try {
        const std::string name =
            configuration_.microphoneUID ? *configuration_.microphoneUID : connection_->serverInfo().defaultSourceName;
        if (!name.empty()) source = connection_->source(name);
    } catch (const PulseError&) {
        throw AurenError::unavailable(noServerMessage);
    }
    if (!source || source->channels < 1) throw AurenError::unavailable("No usable microphone input is available.");
    microphoneChannels_ = source->channels;
    microphone_ = makeTrackStream("Microphone", configuration_.microphoneUID, source->channels,
                                  configuration_.microphoneUID.has_value(), [this](PulseRecordStream::Buffer buffer) {
                                      const double start =
                                          microphoneClock_.place(buffer.hostSeconds, buffer.sampleTime);
                                      output_.buffer(TrackName::microphone, std::move(buffer.samples),
                                                     microphoneChannels_, start);
                                  });
    try {
        microphone_->start();
    } catch (const PulseError& error) {
        throw PulseMicrophoneEngine::startFailure(error);
    }
}

// A track's stream ended under us: its device went away (a headset
// unplugged, a Bluetooth headset changing profile; a track that records a
// device does not follow the server to another one), someone stopped it from
// the sound settings, or the server itself went. While the server is up that
// is a change of the audio devices, after which the capture can start again
// on what is there now.
void PulseSystemAudioStream::streamEnded() {
    if (stopped_ || endReported_) return;
    endReported_ = true;
    if (connection_->isUp()) {
        output_.stopped(std::make_exception_ptr(CaptureInterruption::configurationChanged()));
    } else {
        output_.stopped(std::make_exception_ptr(AurenError::unavailable("The connection to the sound server was lost.")));
    }
}

void PulseSystemAudioStream::stop() {
    if (!connection_) return;
    {
        // From here on no application stream opens or closes and no end is
        // reported, so the streams stay put while they drain.
        PulseConnection::Lock lock(*connection_);
        stopped_ = true;
    }
    // What was captured before the stop still reaches the output: the
    // application streams' samples first, so that the pacing reader mixes
    // them in as it drains. Every stream hurries first, so that what their
    // sources still hold comes in meanwhile.
    for (auto& [index, stream] : applicationStreams_) stream->hurry();
    if (system_) system_->hurry();
    if (microphone_) microphone_->hurry();
    for (auto& [index, stream] : applicationStreams_) stream->drain();
    if (system_) system_->drain();
    if (microphone_) microphone_->drain();
    if (system_) system_->holdSource();
    if (microphone_) microphone_->holdSource();
    {
        PulseConnection::Lock lock(*connection_);
        if (system_) system_->disconnect();
        if (microphone_) microphone_->disconnect();
        for (auto& [index, stream] : applicationStreams_) stream->disconnect();
    }
    system_.reset();
    microphone_.reset();
    applicationStreams_.clear();
    ended_.clear();
    connection_.reset();
}

}  // namespace auren
