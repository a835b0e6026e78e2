#include "AurenCore/Vocabulary/SystemSpelling.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace auren::SystemSpelling {

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<const SpellChecking> checker;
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
    std::lock_guard lock(slot().mutex);
    slot().checker = std::move(installed);
}

bool knows(const std::string& word, const std::optional<std::string>& language) {
    if (!queue().isCurrent()) {
        std::fputs("SystemSpelling::knows was called off the spelling queue.\n", stderr);
        std::abort();
    }
    std::shared_ptr<const SpellChecking> checker;
    {
        std::lock_guard lock(slot().mutex);
        checker = slot().checker;
    }
    if (!checker || !checker->knows) return true;
    return checker->knows(word, language);
}

}  // namespace auren::SystemSpelling
