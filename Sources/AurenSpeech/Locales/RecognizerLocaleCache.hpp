#pragma once

#include <memory>
#include <mutex>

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
    mutable std::mutex mutex_;
    RecognizerLocales storage_;
};

}  // namespace auren
