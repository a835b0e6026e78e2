#pragma once

// A meeting's audio written by the real chunk writer (16-bit CAF chunks of
// up to 60 s), and the signals the player's tests play.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::apptests {

class ReviewAudioSession {
public:
    explicit ReviewAudioSession(AudioSource source = AudioSource::microphone) {
        archive_ = SessionArchive::create(temp_.path(), {.name = "Review",
                                                         .source = source,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()});
    }

    // `samples` (48 kHz mono) on `track` from `start` seconds.
    ReviewAudioSession& record(const std::string& track, double start, std::vector<float> samples) {
        if (!writer_) writer_ = std::make_unique<AudioChunkWriter>(archive_, 60, true);
        writer_->append(CapturedAudio{track, PCMFrame(std::move(samples), 48000, 1, start)});
        return *this;
    }

    const std::filesystem::path& folder() {
        if (writer_) writer_->finish();
        writer_.reset();
        return archive_->directory();
    }
    SessionManifest manifest() { return SessionArchive::readManifest(folder(), testsupport::testEnv()); }
    SessionAudioComposition::Playback playback() {
        return SessionAudioComposition::makePlayback(folder(), manifest(), testsupport::testEnv());
    }

private:
    testsupport::TemporaryFolder temp_;
    std::shared_ptr<SessionArchive> archive_;
    std::unique_ptr<AudioChunkWriter> writer_;
};

// `seconds` of a cosine at `frequency`, starting at its peak.
inline std::vector<float> tone(double seconds, double frequency, float amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * 48000)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::cos(2 * std::numbers::pi * frequency * static_cast<double>(i) / 48000));
    }
    return samples;
}

// `seconds` of noise whose every sample is at least 0.2 away from silence,
// so that where it starts is plain in a recording.
inline std::vector<float> loudNoise(double seconds, std::uint32_t seed = 1) {
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * 48000)));
    std::uint32_t state = seed;
    for (float& sample : samples) {
        state = state * 1664525u + 1013904223u;
        const float size = 0.2f + 0.3f * static_cast<float>((state >> 8) & 0xffff) / 65535.0f;
        sample = (state >> 31) != 0 ? size : -size;
    }
    return samples;
}

// The amplitude of `frequency` in `samples` (48 kHz), from one DFT bin.
inline double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency) {
    double real = 0;
    double imaginary = 0;
    for (std::size_t i = 0; i < count && from + i < samples.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / 48000;
        real += samples[from + i] * std::cos(phase);
        imaginary -= samples[from + i] * std::sin(phase);
    }
    return 2 * std::hypot(real, imaginary) / static_cast<double>(count);
}

// The frequency (whole hertz, bins of 1 Hz over one second) between `low`
// and `high` with the largest DFT magnitude in the second from `from`.
inline int peakFrequency(const std::vector<float>& samples, std::size_t from, int low, int high) {
    int best = low;
    double bestAmplitude = -1;
    for (int frequency = low; frequency <= high; ++frequency) {
        const double amplitude = amplitudeAt(samples, from, 48000, frequency);
        if (amplitude > bestAmplitude) {
            bestAmplitude = amplitude;
            best = frequency;
        }
    }
    return best;
}

}  // namespace auren::apptests
