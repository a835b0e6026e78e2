#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"

namespace auren {

// Turns captured frames of any rate and channel count into the recording
// format, mono at 48 kHz. Each track at another rate keeps one streaming
// resampler per continuous stretch, so consecutive frames are resampled as
// one signal; output frames are stamped with the stretch's anchor plus the
// output frames produced before them, so a stretch's output never drifts.
// A resampler holds input back: a frame may give no output yet, and flush()
// drains every track at the end of a capture.
//
// Not safe for concurrent use: one converter belongs to one consumer.
class RecordingFormatConverter {
public:
    static constexpr double sampleRate = 48000;

    RecordingFormatConverter() = default;

    // The frame in the recording format, or nothing when the resampler has
    // produced no output yet. A frame that begins a stretch (a new rate, a
    // drop, a discontinuity or a jump of `FrameContinuity::tolerance` or more)
    // passes its flags on to the stretch's first output. Throws
    // "Cannot convert <rate> Hz microphone audio to 48 kHz." (unavailable),
    // "Cannot allocate audio buffers to convert microphone audio." or
    // "Cannot convert microphone audio to 48 kHz: <description>." (io); after
    // a failure the converter is as it was before the call.
    std::optional<CapturedAudio> convert(const CapturedAudio& audio);

    // What every track's resampler still holds, at most one frame a track,
    // in ascending order of track name; afterwards no stretch is open, also
    // when it throws.
    std::vector<CapturedAudio> flush();

    // Interleaved channels averaged into one (a mono frame is returned as it is).
    static PCMFrame mono(const PCMFrame& frame);

private:
    struct Run {
        double sourceRate;
        std::unique_ptr<StreamingResampler> resampler;
        double anchor;
        std::int64_t produced = 0;
        double expectedInput;
        bool pendingDrop = false;
        std::optional<GapReason> pendingDiscontinuity{};
    };

    static Run makeRun(double sourceRate, double start);
    static std::vector<float> resample(const PCMFrame& mono, Run& run);

    std::map<std::string, Run> runs_;
};

}  // namespace auren
