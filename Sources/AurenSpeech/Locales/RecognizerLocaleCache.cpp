/*
 * Guards the stored lists with a mutex and hands out copies. A merge reads the old lists and
 * stores the new ones under one lock, so concurrent merges cannot lose each other's update.
 */
#include "AurenSpeech/Locales/RecognizerLocaleCache.hpp"

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

std::shared_ptr<RecognizerLocaleCache> RecognizerLocaleCache::shared() {
    static const auto cache = std::make_shared<RecognizerLocaleCache>();
    return cache;
}

RecognizerLocales RecognizerLocaleCache::value() const {
    MutexLock lock(mutex_);
    return storage_;
}

RecognizerLocales RecognizerLocaleCache::merge(const RecognizerLocales& fresh) {
    MutexLock lock(mutex_);
    storage_ = fresh.retainingKnownLocales(storage_);
    return storage_;
}

}  // namespace auren
