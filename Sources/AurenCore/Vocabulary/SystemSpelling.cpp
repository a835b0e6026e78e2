/*
 * Keeps one installed spell checker behind a mutex and answers word queries through it on a single
 * serial queue. Installing swaps a shared pointer under the lock; a query copies that pointer
 * under the same lock and calls the checker after releasing it.
 */
#include "AurenCore/Vocabulary/SystemSpelling.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren::SystemSpelling {

namespace {

struct Slot {
    Mutex mutex;
    std::shared_ptr<const SpellChecking> checker AUREN_GUARDED_BY(mutex);
};

Slot& slot() {
    static Slot* instance = new Slot();  // never destroyed: used until the process ends
    return *instance;
}

}  // namespace

SerialQueue& queue() {
    // Never destroyed: its thread serves every lexicon until the process ends.
    static SerialQueue* instance = new SerialQueue("ca.tavaro.auren.spelling");
    return *instance;
}

void install(SpellChecking checker) {
    auto installed = std::make_shared<const SpellChecking>(std::move(checker));
    Slot& installedSlot = slot();
    MutexLock lock(installedSlot.mutex);
    installedSlot.checker = std::move(installed);
}

bool knows(const std::string& word, const std::optional<std::string>& language) {
    if (!queue().isCurrent()) {
        std::fputs("SystemSpelling::knows was called off the spelling queue.\n", stderr);
        std::abort();
    }
    // This copy keeps the checker alive through the call below even if another thread installs a
    // new one meanwhile, and a slow check never holds up install.
    std::shared_ptr<const SpellChecking> checker;
    {
        Slot& installedSlot = slot();
        MutexLock lock(installedSlot.mutex);
        checker = installedSlot.checker;
    }
    // Calling an empty std::function would throw, so a checker without this function also accepts
    // every word.
    if (!checker || !checker->knows) return true;
    return checker->knows(word, language);
}

}  // namespace auren::SystemSpelling
