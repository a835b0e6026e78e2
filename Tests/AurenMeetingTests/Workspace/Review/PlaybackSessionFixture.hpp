#pragma once

// A session recorded by the real chunk writer, whose manifest the tests then
// bend (starts moved, records added) the way playback meets them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

class PlaybackSession {
public:
    explicit PlaybackSession(AudioSource source = AudioSource::microphone) {
        archive_ = SessionArchive::create(temp_.path(), {.name = "Standup",
                                                         .source = source,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()});
    }

    // `samples` on `track` from `start` seconds, later on each track than
    // what it recorded before; each becomes a chunk of its own when it does
    // not follow on (chunks of up to 60 s).
    PlaybackSession& record(const std::string& track, double start, std::vector<float> samples,
                            double rate = 48000) {
        if (!writer_) writer_ = std::make_unique<AudioChunkWriter>(archive_, 60, true);
        writer_->append(CapturedAudio{track, PCMFrame(std::move(samples), rate, 1, start)});
        return *this;
    }

    // The folder and manifest with every chunk recorded so far closed.
    const std::filesystem::path& folder() {
        close();
        return archive_->directory();
    }
    SessionManifest manifest() { return SessionArchive::readManifest(folder(), testsupport::testEnv()); }

private:
    void close() {
        if (writer_) writer_->finish();
        writer_.reset();
    }

    TemporaryFolder temp_;
    std::shared_ptr<SessionArchive> archive_;
    std::unique_ptr<AudioChunkWriter> writer_;
};

// `seconds` at `rate` of base + (time into the clip) / 100: each sample tells
// which clip it is from and where in it.
inline std::vector<float> timeCode(double seconds, float base, double rate = 48000) {
    const auto count = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = base + static_cast<float>(static_cast<double>(i) / rate / 100);
    return samples;
}

inline std::vector<float> level(double seconds, float value, double rate = 48000) {
    return std::vector<float>(static_cast<std::size_t>(seconds * rate), value);
}

}  // namespace auren::testsupport
