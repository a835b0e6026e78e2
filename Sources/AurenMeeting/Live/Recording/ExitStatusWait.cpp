/*
 * Keeps the latest stored retry behind a lock and passes questions about its end on to it.
 */
#include "AurenMeeting/Live/Recording/ExitStatusWait.hpp"

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenMeeting/Live/Recording/ExitRetry.hpp"

namespace auren {

void ExitStatusWait::store(std::shared_ptr<ExitRetry> retry) {
    MutexLock lock(mutex_);
    retry_ = std::move(retry);
}

bool ExitStatusWait::retrying() const {
    MutexLock lock(mutex_);
    return retry_ != nullptr;
}

bool ExitStatusWait::finished() const {
    std::shared_ptr<ExitRetry> retry;
    {
        MutexLock lock(mutex_);
        // Copied so that the blocking wait runs without the lock: `store` and `retrying` stay
        // usable, and the copy keeps the retry alive.
        retry = retry_;
    }
    return retry ? retry->finished() : true;
}

Task<bool> ExitStatusWait::finishedAsync() const {
    std::shared_ptr<ExitRetry> retry;
    {
        MutexLock lock(mutex_);
        retry = retry_;
    }
    if (!retry) co_return true;
    co_return co_await retry->finishedAsync();
}

}  // namespace auren
