#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"

namespace auren {

// What the review's player pulls from a playback: the composition's tracks
// summed into mono float samples at 48 kHz, from any position. Chunks are
// decoded through the descriptor a checked open gives (libsndfile), other
// rates resampled (libsoxr), multi-channel chunks averaged; gaps are
// silent, and the "mic" track goes through the microphone plan. A chunk that
// can no longer be read plays as silence (logged once). For one thread.
class CompositionReader {
public:
    static constexpr double rate = 48000;

    // The chunks are opened through the file steps of `env`.
    CompositionReader(const SessionAudioComposition::Playback& playback, const SystemEnv& env);
    ~CompositionReader();
    CompositionReader(const CompositionReader&) = delete;
    CompositionReader& operator=(const CompositionReader&) = delete;

    // The playing time in frames.
    std::int64_t frameCount() const noexcept { return frameCount_; }
    std::int64_t position() const noexcept { return position_; }
    // Moves to `frame`, kept within 0...frameCount().
    void seek(std::int64_t frame);

    // Fills `out` from the position on and moves past what it gave; fewer
    // frames than asked only at the end.
    std::size_t read(std::span<float> out);

    // Replaces the microphone plan unless it is the same; whether it did.
    bool setMicVolume(std::optional<ReviewMicVolume> plan);
    const std::optional<ReviewMicVolume>& micVolume() const noexcept { return micVolume_; }

private:
    class TrackStream;

    std::vector<std::unique_ptr<TrackStream>> tracks_;
    std::optional<std::int32_t> micTrackID_;
    std::optional<ReviewMicVolume> micVolume_;
    std::int64_t frameCount_ = 0;
    std::int64_t position_ = 0;
    std::vector<float> scratch_;
    std::vector<float> gains_;
};

}  // namespace auren
