#pragma once

// A session folder with saved audio chunks (CAF, 16-bit, written with the
// file library) registered in its manifest, for replay tests and benchmarks.

#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// Writes audio/<track>/<id>.caf of `archive`'s folder with `samples`
// (interleaved) and lists it from `start` to start + frames / rate.
inline std::filesystem::path writeChunk(SessionArchive& archive, const std::string& track, const std::string& id,
                                        double start, const std::vector<float>& samples, int rate = 16000,
                                        int channels = 1) {
    const std::string relative = "audio/" + track + "/" + id + ".caf";
    const auto path = archive.directory() / relative;
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    AudioChunkRecord record{id, track, relative, start, start + static_cast<double>(frames) / rate,
                            static_cast<double>(rate), channels, frames};
    archive.registerChunk(record);
    return path;
}

// A chunk of `seconds` of a quiet tone.
inline std::filesystem::path writeToneChunk(SessionArchive& archive, const std::string& track, const std::string& id,
                                            double start, double seconds, int rate = 16000, int channels = 1) {
    const auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 1000.0F;
    return writeChunk(archive, track, id, start, samples, rate, channels);
}

class ReplaySessionFixture {
public:
    ReplaySessionFixture() {
        archive_ = SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = AudioSource::microphone,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()});
        folder_ = archive_->directory();
    }
    ~ReplaySessionFixture() { archive_->releaseLock(); }

    const std::filesystem::path& folder() const { return folder_; }

    // Writes audio/<track>/<id>.caf with `samples` (interleaved) and lists it
    // from `start` to start + frames / rate.
    std::filesystem::path addChunk(const std::string& track, const std::string& id, double start,
                                   const std::vector<float>& samples, int rate = 16000, int channels = 1) {
        return writeChunk(*archive_, track, id, start, samples, rate, channels);
    }

    // A chunk of `seconds` of a quiet tone.
    std::filesystem::path addTone(const std::string& track, const std::string& id, double start, double seconds,
                                  int rate = 16000, int channels = 1) {
        return writeToneChunk(*archive_, track, id, start, seconds, rate, channels);
    }

private:
    TemporaryFolder root_;
    std::filesystem::path folder_;
    std::shared_ptr<SessionArchive> archive_;
};

}  // namespace auren::testsupport
