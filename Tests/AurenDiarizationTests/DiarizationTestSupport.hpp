/*
 * Builds fixtures for the diarization tests: a model tree whose pins are computed from its own
 * file bodies, an engine driven by a script, and audio files on disk. The engine records what it
 * is asked to do and can hold its loads, so a test can observe a load from another thread while it
 * is still pending. The audio helpers throw when a file cannot be created.
 */
#pragma once

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/Int16CAFWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/DiarizationEngine.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren::testsupport {

inline std::string diarizationSHA256(const std::string& data) {
    SHA256 digest;
    digest.update(data.data(), data.size());
    return digest.hexDigest();
}

// A small model tree: three files with their pins, the way a download of
// the pinned revision leaves it.
struct SpeakerModelTree {
    std::vector<std::pair<std::string, std::string>> files{
        {"config.json", "{}"},
        {"Embedding.mlmodelc/weights/weight.bin", std::string(3000, '\x07')},
        {"plda-parameters.json", "{\"plda\": [1, 2, 3]}"},
    };

    std::vector<PinnedFile> pins() const {
        std::vector<PinnedFile> pinned;
        for (const auto& [path, body] : files) {
            pinned.push_back(PinnedFile{path, static_cast<std::int64_t>(body.size()), diarizationSHA256(body), ""});
        }
        // Sorts by byte value, which puts `Embedding.mlmodelc/weights/weight.bin` ahead of
        // `config.json`, unlike the order of `files`. Tests build expected text from the result,
        // so the order matters.
        std::sort(pinned.begin(), pinned.end(),
                  [](const PinnedFile& a, const PinnedFile& b) { return a.relativePath < b.relativePath; });
        return pinned;
    }

    // Writes the repository folder below `directory` (an install or staging
    // folder), with the marker when `marker` is given.
    void plant(const fs::path& directory, const std::optional<std::string>& marker =
                                                  std::string(DiarizationModels::revision)) const {
        const fs::path repo = DiarizationModels::repoFolder(directory);
        fs::create_directories(repo);
        for (const auto& [path, body] : files) {
            fs::create_directories((repo / path).parent_path());
            writeFile(repo / path, body);
        }
        // Tests whether a marker was passed, not whether it has text: std::nullopt leaves the file
        // out, an empty string writes an empty one.
        if (marker) writeFile(repo / std::string(DiarizationModels::revisionMarkerName), *marker);
    }

    // A download step that plants the tree and reports the given progress values.
    DiarizationModels::Download download(std::vector<double> reports = {}) const {
        // Copies the tree and the values, so the returned step may outlive this object. The
        // progress values are all reported before the first file is written.
        return [tree = *this, reports](const fs::path& destination, const DiarizationModels::Progress& progress,
                                       std::stop_token) {
            for (const double value : reports) progress(value);
            tree.plant(destination);
        };
    }
};

class ScriptedModels final : public DiarizationEngineModels {};

// An engine whose loads and calls follow a script, counting them.
class ScriptedEngine final : public DiarizationEngine {
public:
    // Guards the counter, the hold flag, the failures and the recorded configs in the methods
    // below. `script` is read without it, so set it before another thread can call process().
    std::mutex mutex;
    std::condition_variable released;
    bool holdLoads = false;          // loads wait until `release()`
    int loads = 0;
    std::vector<std::string> loadFailures;  // consumed one per load
    std::function<DiarizationEngineResult(const DiarizationSampleSource&, const DiarizationEngineConfig&,
                                          const Progress&)>
        script;
    std::vector<DiarizationEngineConfig> configs;

    std::string name() const override { return "scripted"; }
    std::string version() const override { return "1.0"; }

    void release() {
        {
            const std::lock_guard lock(mutex);
            holdLoads = false;
        }
        released.notify_all();
    }

    int loadCount() {
        const std::lock_guard lock(mutex);
        return loads;
    }

    std::shared_ptr<const DiarizationEngineModels> load(const fs::path&, std::stop_token) override {
        std::unique_lock lock(mutex);
        // Counted before the wait, so loadCount() sees a load that is still held, and a load that
        // fails later counts too.
        ++loads;
        // Waiting gives up the mutex, which lets release() and loadCount() run meanwhile. The stop
        // token is not looked at, so a held load ends only after release().
        released.wait(lock, [this] { return !holdLoads; });
        if (!loadFailures.empty()) {
            const std::string failure = loadFailures.front();
            loadFailures.erase(loadFailures.begin());
            throw std::runtime_error(failure);
        }
        return std::make_shared<ScriptedModels>();
    }

    DiarizationEngineResult process(const DiarizationEngineModels&, const DiarizationSampleSource& source,
                                    const DiarizationEngineConfig& config, const Progress& progress,
                                    std::stop_token) override {
        {
            // The lock ends before the script runs, so a script may call loadCount() without
            // deadlock.
            const std::lock_guard lock(mutex);
            configs.push_back(config);
        }
        if (script) return script(source, config, progress);
        return {};
    }
};

// A rendered track of the given samples, written by the renderer's CAF
// writer (its samples then set byte by byte).
inline void writeRenderedTrack(const fs::path& path, const std::vector<std::int16_t>& samples) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the track");
    {
        Int16CAFWriter writer(fd, 16000);
        // Silence of the full length gives the file its final layout before the loop overwrites
        // the samples in place. The descriptor is used again after writer.close(), so closing it
        // is left to this function.
        writer.writeSilence(static_cast<std::int64_t>(samples.size()));
        writer.close();
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The unsigned copy keeps the bit pattern, stored low byte first: -2 becomes 0xFFFE and is
        // written as FE FF.
        const auto value = static_cast<std::uint16_t>(samples[i]);
        const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
        // pwrite takes its own offset, two bytes per sample past the header, so sample 3 lands at
        // headerBytes + 6.
        if (::pwrite(fd, bytes, 2, Int16CAFWriter::headerBytes + static_cast<off_t>(2 * i)) != 2) {
            ::close(fd);
            throw std::runtime_error("cannot write the track");
        }
    }
    ::close(fd);
}

// A file of `frames` frames of a quiet tone written by libsndfile.
inline void writeSoundFile(const fs::path& path, int format, int rate, int channels, int frames = 1600) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    std::vector<float> samples(static_cast<std::size_t>(frames * channels), 0.25f);
    // The count is in frames, while the buffer holds frames * channels values: 1600 stereo frames
    // take 3200 floats, each 0.25.
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

}  // namespace auren::testsupport
