#include "AurenAudio/Capture/CapturedAudioStream.hpp"

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

CapturedAudioStream::Offer CapturedAudioStream::offer(CapturedAudio frame) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return Offer::terminated;
        if (frames_.size() >= capacity_) return Offer::full;
        frames_.push_back(std::move(frame));
    }
    changed_.notify_all();
    return Offer::accepted;
}

bool CapturedAudioStream::finish() { return finish(nullptr); }

bool CapturedAudioStream::finish(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return false;
        finished_ = true;
        error_ = std::move(error);
    }
    changed_.notify_all();
    return true;
}

std::optional<CapturedAudio> CapturedAudioStream::next(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const bool ready = changed_.wait(lock, stop, [this] { return !frames_.empty() || finished_; });
    if (!ready) throw CancellationError();
    if (!frames_.empty()) {
        CapturedAudio frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
}

std::size_t CapturedAudioStream::queued() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

bool CapturedAudioStream::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace auren
