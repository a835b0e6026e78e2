#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderSpan.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// Which stretch of which chunk of a track goes where in the track's rendered
// file. Chunks are laid out on the session timeline; where chunks overlap the
// earlier one wins; silence between chunks is rendered as silence, except
// that a silence longer than the gap threshold is compressed to the kept
// silence. Pure: reads no audio.
struct RenderPlan {
    struct Piece {
        AudioChunkRecord chunk;
        std::int64_t skipFrames = 0;  // leading frames already covered by earlier chunks
        std::int64_t frames = 0;      // frames used, from skipFrames on

        bool operator==(const Piece&) const = default;
    };
    // Pieces played back to back at one source rate, with no silence between them.
    struct Run {
        double sampleRate = 0;
        std::vector<Piece> pieces;
        double renderStart = 0;
        double renderEnd = 0;

        bool operator==(const Run&) const = default;
    };

    // Throws "Render gap settings must be finite and not negative." for a
    // threshold or kept silence that is not finite or negative, and
    // "The <track> track has no saved audio to label." when the manifest
    // lists no chunk of the track (both invalidInput).
    RenderPlan(const SessionManifest& manifest, const std::string& track, double compressGapsLongerThan,
               double keptSilence);

    std::vector<Run> runs;
    std::vector<RenderSpan> spans;
    double duration = 0;          // seconds of rendered time
    std::int64_t inputFrames = 0;  // source frames the plan reads
    std::int64_t chunkCount = 0;   // chunks contributing at least one frame

    // The frames of the rendered file at `seconds` (16 kHz, rounded half away
    // from zero); 0 for a time that is not positive and finite, the largest
    // 64-bit count beyond that range.
    static std::int64_t frames(double seconds);
};

}  // namespace auren
