#include "AurenSpeech/Engine/SpeechResultQueue.hpp"

#include <utility>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

void SpeechResultQueue::push(SpeechResult result) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        results_.push_back(std::move(result));
    }
    changed_.notify_all();
}

void SpeechResultQueue::finish() { fail(nullptr); }

void SpeechResultQueue::fail(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        error_ = std::move(error);
    }
    changed_.notify_all();
}

void SpeechResultQueue::cancel() {
    {
        std::lock_guard lock(mutex_);
        results_.clear();
        ended_ = true;
    }
    changed_.notify_all();
}

std::optional<SpeechResult> SpeechResultQueue::next(std::stop_token token) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, token, [&] { return !results_.empty() || ended_; })) throw CancellationError();
    if (!results_.empty()) {
        SpeechResult result = std::move(results_.front());
        results_.pop_front();
        return result;
    }
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
}

}  // namespace auren
