#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// An application playing through the sound server: one of its clients.
struct SystemAudioApplication {
    std::uint32_t client = 0;   // the client's index on the server
    std::string processBinary;  // application.process.binary ("firefox")
    std::string desktopID;      // application.id, the desktop id when the application gives one

    // The application's identifier (in place of a bundle identifier) is its
    // process binary or its desktop id, compared exactly.
    bool matches(std::string_view identifier) const { return processBinary == identifier || desktopID == identifier; }

    bool operator==(const SystemAudioApplication&) const = default;
};

// What there is to capture: whether there is a default output to take the
// system's audio from, and the applications connected to the sound server
// (this process left out).
struct SystemAudioContent {
    bool hasOutput = false;
    std::vector<SystemAudioApplication> applications;
};

// How the system audio stream is set up. Every track comes at 48 kHz in the
// channels of its device; the capture mixes them down to mono itself, since
// sound servers differ in how they would.
struct SystemStreamConfiguration {
    static constexpr double sampleRate = 48000;

    bool captureMicrophone = false;
    std::optional<std::string> microphoneUID;  // a pinned microphone; none = the default input
    // The application whose audio is captured, by its process binary or
    // desktop id (SystemAudioApplication::matches): what any of its clients
    // plays, those that connect later included; none = everything the
    // default output plays.
    std::optional<std::string> application;
};

// Where the stream delivers: each buffer as interleaved samples of a track
// ("system" or "mic") with its channel count and the host-clock time of its
// first sample, and its end when the platform stops it, with the error that
// ends the capture.
struct SystemStreamOutput {
    std::function<void(const std::string& track, std::vector<float> samples, int channels, double hostSeconds)>
        buffer;
    std::function<void(std::exception_ptr error)> stopped;
};

// The stream of system or application audio (and the microphone with it).
// Buffers of all tracks arrive one at a time on one thread.
class SystemAudioStream {
public:
    virtual ~SystemAudioStream() = default;
    // Throws AurenError when the stream cannot start.
    virtual void start() = 0;
    // Stopping a stream that is not running counts as stopped; throws
    // AurenError when it cannot stop.
    virtual void stop() = 0;
};

}  // namespace auren
