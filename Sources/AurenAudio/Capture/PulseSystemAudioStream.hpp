#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "AurenAudio/Capture/ApplicationAudioMixer.hpp"
#include "AurenAudio/Capture/MicrophoneClock.hpp"
#include "AurenAudio/Capture/PulseInfo.hpp"
#include "AurenAudio/Capture/PulseRecordStream.hpp"
#include "AurenAudio/Capture/SystemAudioStream.hpp"

namespace auren {

class PulseConnection;

// System and application audio over the sound server, on one connection
// whose thread delivers every track's buffers in turn:
// - the whole system: the default output's monitor, which the stream never
//   leaves;
// - one application: a monitor stream on each stream its clients play
//   (pa_stream_set_monitor_stream), those it starts later and those of the
//   clients it connects later included, mixed and paced by a reader of the
//   default output's monitor, which also keeps PulseAudio delivering the
//   per-stream monitors steadily;
// - the microphone beside either, when asked: the pinned source, or the
//   default one.
// Every track is recorded at 48 kHz in its device's channels; buffers are
// placed on the host clock by their sample counts.
class PulseSystemAudioStream final : public SystemAudioStream {
public:
    // Connects to the sound server; throws AurenError::unavailable without one.
    // `standby`, when given, holds the system and microphone sources from a
    // stop to the next start.
    PulseSystemAudioStream(SystemStreamConfiguration configuration, SystemStreamOutput output,
                           std::shared_ptr<PulseSourceStandby> standby = nullptr);
    ~PulseSystemAudioStream() override;

    void start() override;
    void stop() override;

    // The default output and the applications connected to the server, this
    // process left out. Throws AurenError::unavailable without a server.
    static SystemAudioContent content();

    static constexpr std::uint32_t bufferFrames = 4800;  // 100 ms at 48 kHz: a track's first buffer
    static constexpr std::uint32_t steadyBufferFrames = 24000;  // 500 ms: the buffers after it

private:
    struct SinkTarget {
        std::string monitorSource;
        int channels = 0;
    };

    SinkTarget defaultSinkTarget();
    // A 48 kHz stream of one track, whose end ends the capture.
    std::unique_ptr<PulseRecordStream> makeTrackStream(const char* name, const std::optional<std::string>& device,
                                                       int channels, bool dontMove,
                                                       std::function<void(PulseRecordStream::Buffer)> onBuffer);
    void startSystemTrack(const SinkTarget& sink);
    void startApplicationTracks(const SinkTarget& sink);
    void startMicrophoneTrack();
    void watchApplicationStreams();
    void considerSinkInput(std::uint32_t index);
    void considerClient(std::uint32_t client, std::uint32_t sinkInput);
    void clientKnown(std::uint32_t client, const PulseProperties& properties);
    void openApplicationStream(std::uint32_t index);
    void closeApplicationStream(std::uint32_t index);
    void streamEnded();

    const SystemStreamConfiguration configuration_;
    const SystemStreamOutput output_;
    const std::shared_ptr<PulseSourceStandby> standby_;
    // Declared first, so that it goes last.
    std::unique_ptr<PulseConnection> connection_;

    // Below: touched on the connection's thread, or with its lock held.
    bool stopped_ = false;
    bool endReported_ = false;
    int systemChannels_ = 0;
    MicrophoneClock systemClock_{48000};
    std::unique_ptr<PulseRecordStream> system_;
    int microphoneChannels_ = 0;
    MicrophoneClock microphoneClock_{48000};
    std::unique_ptr<PulseRecordStream> microphone_;
    // Each client asked about: whether it is the application's; and the
    // streams of clients still being asked about, by client.
    std::map<std::uint32_t, bool> applicationClients_;
    std::map<std::uint32_t, std::vector<std::uint32_t>> clientsAsked_;
    std::optional<ApplicationAudioMixer> mixer_;
    std::map<std::uint32_t, std::unique_ptr<PulseRecordStream>> applicationStreams_;
    std::vector<std::unique_ptr<PulseRecordStream>> ended_;  // closed streams, freed outside their own callbacks
};

}  // namespace auren
