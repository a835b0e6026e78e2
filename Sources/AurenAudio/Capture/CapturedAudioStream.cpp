#include "AurenAudio/Capture/CapturedAudioStream.hpp"

namespace auren {

CapturedAudioStream::Offer CapturedAudioStream::offer(CapturedAudio frame) {
    switch (frames_.offer(std::move(frame))) {
        case ClosableQueue<CapturedAudio>::Offer::accepted: return Offer::accepted;
        case ClosableQueue<CapturedAudio>::Offer::full: return Offer::full;
        case ClosableQueue<CapturedAudio>::Offer::closed: break;
    }
    return Offer::terminated;
}

bool CapturedAudioStream::finish() { return frames_.close(); }

bool CapturedAudioStream::finish(std::exception_ptr error) { return frames_.close(std::move(error)); }

std::optional<CapturedAudio> CapturedAudioStream::next(std::stop_token stop) { return frames_.next(std::move(stop)); }

std::size_t CapturedAudioStream::queued() const { return frames_.size(); }

bool CapturedAudioStream::isFinished() const { return frames_.isClosed(); }

}  // namespace auren
