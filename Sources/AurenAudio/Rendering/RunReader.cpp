/*
 * Pulls samples through a cursor: index_ names the next piece, chunk_ is the open file and
 * remaining_ counts the frames still due from it. A caller repeats read until it returns 0, or
 * lets finish do so and discard the samples.
 */
#include "AurenAudio/Rendering/RunReader.hpp"

#include <algorithm>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

std::size_t RunReader::read(std::span<float> into) {
    // A loop, so that a piece of zero frames is passed over instead of returning 0, which callers
    // take as the end of the run.
    while (remaining_ <= 0) {
        chunk_.reset();
        if (index_ >= run_.pieces.size()) return 0;
        if (stop_.stop_requested()) throw CancellationError();
        const RenderPlan::Piece& piece = run_.pieces[index_++];
        chunk_ = std::make_unique<ChunkAudioReader>(session_, piece.chunk, env_);
        if (piece.skipFrames > 0) chunk_->seek(piece.skipFrames);
        remaining_ = piece.frames;
    }
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(into.size())));
    const std::size_t got = chunk_->readMono(into.first(wanted));
    if (got < wanted) {
        throw AurenError::incomplete("Audio chunk " + chunk_->relativePath() + " is shorter than the session manifest says.");
    }
    remaining_ -= static_cast<std::int64_t>(got);
    meter_.add(static_cast<std::int64_t>(got));
    return got;
}

void RunReader::finish() {
    std::vector<float> block(4096);
    while (read(block) > 0) {
    }
}

}  // namespace auren
