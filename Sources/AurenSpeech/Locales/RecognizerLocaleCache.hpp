#pragma once

#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"

namespace auren {

// The locale lists of both recognizers as last known. One lives for the
// process (`shared()`); it starts with both lists empty.
class RecognizerLocaleCache {
public:
    static std::shared_ptr<RecognizerLocaleCache> shared();

    RecognizerLocales value() const;
    // Stores `fresh`, keeping the cached list of each recognizer whose fresh
    // list is empty, and returns what was stored.
    RecognizerLocales merge(const RecognizerLocales& fresh);

private:
    mutable Mutex mutex_;
    RecognizerLocales storage_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
