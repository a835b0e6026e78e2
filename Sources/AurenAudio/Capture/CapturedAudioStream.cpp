/*
 * Frames take one of two routes: into the closable queue for next(), or, while a sink is set,
 * straight to it on the offering thread. One mutex covers offering, finishing and switching
 * routes, so a switch to a sink keeps the frames in order.
 */
#include "AurenAudio/Capture/CapturedAudioStream.hpp"

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

CapturedAudioStream::Offer CapturedAudioStream::offer(CapturedAudio frame) {
    MutexLock lock(forwarding_);
    if (sink_) {
        // Forwarded frames bypass the queue, but its closed state still marks the end for them.
        if (frames_.isClosed()) return Offer::terminated;
        sink_(std::move(frame));
        return Offer::accepted;
    }
    switch (frames_.offer(std::move(frame))) {
        case ClosableQueue<CapturedAudio>::Offer::accepted: return Offer::accepted;
        case ClosableQueue<CapturedAudio>::Offer::full: return Offer::full;
        case ClosableQueue<CapturedAudio>::Offer::closed: break;
    }
    return Offer::terminated;
}

bool CapturedAudioStream::finish() {
    MutexLock lock(forwarding_);
    return frames_.close();
}

bool CapturedAudioStream::finish(std::exception_ptr error) {
    MutexLock lock(forwarding_);
    return frames_.close(std::move(error));
}

void CapturedAudioStream::forward(std::function<void(CapturedAudio)> sink) {
    MutexLock lock(forwarding_);
    sink_ = std::move(sink);
    if (!sink_) return;
    // Offers wait meanwhile, so the queued frames go first.
    while (frames_.size() > 0) {
        // The size check matters: next() waits on an open, empty queue, and no offer can fill it
        // while this call holds the mutex.
        auto frame = frames_.next();
        if (!frame) break;
        sink_(std::move(*frame));
    }
}

std::optional<CapturedAudio> CapturedAudioStream::next(std::stop_token stop) { return frames_.next(std::move(stop)); }

std::size_t CapturedAudioStream::queued() const { return frames_.size(); }

bool CapturedAudioStream::isFinished() const { return frames_.isClosed(); }

}  // namespace auren
