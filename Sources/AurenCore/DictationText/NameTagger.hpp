#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/DictationText/NameTagging.hpp"

namespace auren {

// The name tagger of one language code, shared between threads: its
// platform tagger is used under its own lock. The platform taggers come from
// a slot that the programs fill at start (`install`); without one, no word
// is a name.
class NameTagger {
public:
    // The tagger of `languageCode`; its platform tagger is made on first use
    // by `maker`, or by the installed maker when none is given.
    explicit NameTagger(std::string languageCode, NameTagging::Maker maker = {});

    NameTagger(const NameTagger&) = delete;
    NameTagger& operator=(const NameTagger&) = delete;

    // Installs the maker of platform taggers for all taggers that have not
    // made theirs yet, replacing any installed before. Callable from any
    // thread.
    static void install(NameTagging::Maker maker);

    // The shared tagger of an identifier's language code ("en-CA" and
    // "en-US" share "en"), made on first use; a new one starts loading its
    // platform tagger on the process's worker pool at once.
    static std::shared_ptr<NameTagger> shared(const std::string& language);

    const std::string& language() const noexcept { return language_; }

    // Whether the word at `utf16Offset` of `text` is a name. Waits for the
    // tagger's lock, and makes the platform tagger when there is none yet.
    bool isName(const std::string& text, std::size_t utf16Offset) AUREN_EXCLUDES(mutex_);

private:
    Mutex mutex_;
    std::unique_ptr<NameTagging> tagger_ AUREN_GUARDED_BY(mutex_);
    bool made_ AUREN_GUARDED_BY(mutex_) = false;
    const std::string language_;
    const std::shared_ptr<const NameTagging::Maker> maker_;  // none: the installed one
};

}  // namespace auren
