#include "AurenCore/DictationText/NameTagger.hpp"

#include <map>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

struct NameTaggerSlot {
    Mutex mutex;
    std::shared_ptr<const NameTagging::Maker> maker AUREN_GUARDED_BY(mutex);
};

NameTaggerSlot& nameTaggerSlot() {
    static NameTaggerSlot* slot = new NameTaggerSlot();  // never destroyed: used until the process ends
    return *slot;
}

}  // namespace

NameTagger::NameTagger(std::string languageCode, NameTagging::Maker maker)
    : language_(std::move(languageCode)),
      maker_(maker ? std::make_shared<const NameTagging::Maker>(std::move(maker)) : nullptr) {}

void NameTagger::install(NameTagging::Maker maker) {
    auto installed = std::make_shared<const NameTagging::Maker>(std::move(maker));
    NameTaggerSlot& slot = nameTaggerSlot();
    MutexLock lock(slot.mutex);
    slot.maker = std::move(installed);
}

std::shared_ptr<NameTagger> NameTagger::shared(const std::string& language) {
    struct Registry {
        Mutex mutex;
        std::map<std::string, std::shared_ptr<NameTagger>> instances AUREN_GUARDED_BY(mutex);
    };
    static Registry* registry = new Registry();  // never destroyed: taggers live until the process ends
    std::shared_ptr<NameTagger> made;
    {
        MutexLock lock(registry->mutex);
        auto& instance = registry->instances[DictationLanguage::languageCode(language)];
        if (instance) return instance;
        instance = std::make_shared<NameTagger>(DictationLanguage::languageCode(language));
        made = instance;
    }
    // The warm-up: the platform tagger and its dictionary are loaded before
    // the first seam needs them.
    WorkerPool::current().submit([made](std::stop_token) { made->isName("James", 0); });
    return made;
}

bool NameTagger::isName(const std::string& text, std::size_t utf16Offset) {
    // The slot's lock is let go before the tagger's is taken: no path holds both.
    std::shared_ptr<const NameTagging::Maker> maker = maker_;
    if (!maker) {
        NameTaggerSlot& slot = nameTaggerSlot();
        MutexLock slotLock(slot.mutex);
        maker = slot.maker;
    }
    MutexLock lock(mutex_);
    if (!made_) {
        // Nothing installed yet: asked again next time.
        if (!maker || !*maker) return false;
        tagger_ = (*maker)(language_);
        made_ = true;
    }
    return tagger_ && tagger_->isName(text, utf16Offset);
}

}  // namespace auren
