#include "AurenAudio/Recording/ChunkWriterBatch.hpp"

namespace auren {

void ChunkWriterBatch::add(const std::string& track, double duration) {
    ++count_;
    total_ += duration;
    tracks_.insert(track);
}

bool ChunkWriterBatch::full() const noexcept {
    // Frames' durations add up with rounding noise: ten of 0.1 s make a second.
    return count_ >= frames || (count_ > 0 && total_ >= seconds * static_cast<double>(tracks_.size()) - 1e-9);
}

void ChunkWriterBatch::clear() noexcept {
    count_ = 0;
    total_ = 0;
    tracks_.clear();
}

}  // namespace auren
