#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderPlan.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSpeakers/Echo/EchoAudioSource.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// One track of a session served to the echo analysis in session time
// straight from its chunks, as its render would be (the same render plan,
// mixed to mono, resampled to 16 kHz and held to 16 bits as the render file
// stores it), without rendering the track: each
// read opens the chunks it covers, decodes the stretch it needs with a
// little more on both sides for the resampler, and converts it alone. Made
// for the few windows of the delay search; a read of a whole long track
// would cost more than its render. The chunks are opened with the file
// steps of `env`, which outlives the object.
class ChunkEchoAudio final : public EchoAudioSource {
public:
    // The plan's errors pass through.
    ChunkEchoAudio(std::filesystem::path session, const SessionManifest& manifest, const std::string& track,
                   double compressGapsLongerThan, double keptSilence, const SystemEnv& env);

    std::int64_t sampleCount() const override { return sampleCount_; }
    // The chunks' errors pass through (a chunk missing, unreadable or
    // shorter than the manifest says).
    void read(std::int64_t from, std::int64_t count, float* destination) const override;

    // One stretch of a read: `count` samples of a run of the plan from its
    // sample `first`, written from `offset` of the read's destination on,
    // converted from the run's source frames [sourceFirst, sourceEnd) at
    // `sampleRate`, which are the parts' frames one after the other. What a
    // read writes is its stretches' audio and zeros elsewhere: it depends
    // on the stretches and on the chunks' audio alone.
    struct Stretch {
        struct Part {
            AudioChunkRecord chunk;
            std::int64_t seek = 0;    // the chunk's first frame read
            std::int64_t at = 0;      // where it goes, from sourceFirst
            std::int64_t frames = 0;  // frames read

            bool operator==(const Part&) const = default;
        };
        std::int64_t offset = 0;
        std::int64_t first = 0;
        std::int64_t count = 0;
        double sampleRate = 0;
        std::int64_t sourceFirst = 0;
        std::int64_t sourceEnd = 0;
        std::vector<Part> parts;

        bool operator==(const Stretch&) const = default;
    };
    // The stretches of read(from, count), in the order it writes them; reads
    // nothing.
    std::vector<Stretch> stretches(std::int64_t from, std::int64_t count) const;

private:
    // The stretch of render samples [first, first + count) of the run, or
    // nothing when it reads no source frame.
    static std::optional<Stretch> runStretch(const RenderPlan::Run& run, std::int64_t first, std::int64_t count,
                                             std::int64_t offset);
    // Writes the stretch into `destination` (the read's).
    void readStretch(const Stretch& stretch, float* destination) const;

    std::filesystem::path session_;
    RenderPlan plan_;
    // The plan's spans in 16 kHz samples: session start, render start, count.
    struct Span {
        std::int64_t session = 0;
        std::int64_t render = 0;
        std::int64_t count = 0;
    };
    std::vector<Span> spans_;
    std::int64_t sampleCount_ = 0;
    const SystemEnv& env_;
    // What the reads reuse, one read at a time: the source stretch, its
    // conversion, and the converter of the last source rate (ended after each
    // stretch, so every stretch is converted as by a new one).
    struct Scratch {
        std::vector<float> source;
        std::vector<float> converted;
        std::unique_ptr<StreamingResampler> resampler;
    };
    mutable Mutex scratchMutex_;
    mutable Scratch scratch_ AUREN_GUARDED_BY(scratchMutex_);
};

}  // namespace auren
