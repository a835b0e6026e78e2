#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderedTrack.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenSpeakers/Echo/EchoAudioSource.hpp"

typedef struct sf_private_tag SNDFILE;

namespace auren {

// A rendered 16 kHz mono 16-bit track served to the echo analysis in session
// time: the spans of the track's time map place each stretch of the rendered
// file (whose long gaps are compressed) at its session sample, and session
// time no span covers reads as silence. The file stays open for the object's
// life; reads are serialised on its lock, so several threads may read at once.
class RenderedEchoAudio final : public EchoAudioSource {
public:
    // A stretch of the rendered file and where it lies in session time.
    struct Span {
        std::int64_t session = 0;
        std::int64_t render = 0;
        std::int64_t count = 0;

        bool operator==(const Span&) const = default;
    };

    // Refuses a track not at 16 kHz, a file that cannot be opened or is not
    // 16-bit mono, and a time map whose sample positions are out of range.
    explicit RenderedEchoAudio(const RenderedTrack& track);
    ~RenderedEchoAudio() override;
    RenderedEchoAudio(const RenderedEchoAudio&) = delete;
    RenderedEchoAudio& operator=(const RenderedEchoAudio&) = delete;

    std::int64_t sampleCount() const override { return sampleCount_; }
    void read(std::int64_t from, std::int64_t count, float* destination) const override;

    std::int64_t renderFrames() const { return renderFrames_; }
    const std::vector<Span>& spans() const { return spans_; }

    // The spans of a time map over a file of `renderFrames` samples; throws
    // "The prepared <track> audio's timing is out of range, …".
    static std::vector<Span> spansOf(const RenderedTrack& track, std::int64_t renderFrames);
    // The largest session end of the spans; throws like spansOf.
    static std::int64_t sampleCountOf(const std::vector<Span>& spans, const std::string& track);

private:
    void readRender(std::int64_t first, std::int64_t count, float* destination) const AUREN_REQUIRES(lock_);

    SNDFILE* file_ AUREN_GUARDED_BY(lock_) = nullptr;
    std::int64_t renderFrames_ = 0;
    std::vector<Span> spans_;
    std::int64_t sampleCount_ = 0;
    mutable Mutex lock_;
};

}  // namespace auren
