/*
 * Answers spelling questions from the hunspell dictionary pairs in one folder. A question first
 * goes through dictionaries(), which maps the language to installed names, and knows() then asks
 * each of those dictionaries until one accepts the word. The folder listing and the loaded
 * dictionaries sit in a State that copies of a checker share, behind one mutex.
 */
#include "AurenSpelling/SystemSpellChecker.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include <hunspell.hxx>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenSpelling/HunspellEncoding.hpp"

namespace auren {

struct SystemSpellChecker::State {
    std::filesystem::path folder;
    Mutex mutex;
    std::optional<std::vector<std::string>> available AUREN_GUARDED_BY(mutex);
    std::map<std::string, std::unique_ptr<Hunspell>> loaded AUREN_GUARDED_BY(mutex);

    // A folder that cannot be opened gives an empty list, and that is kept too: dictionaries added
    // later are not seen through this State.
    const std::vector<std::string>& availableLocked() AUREN_REQUIRES(mutex) {
        if (available) return *available;
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            const auto& path = item.path();
            if (path.extension() != ".dic") continue;
            auto aff = path;
            aff.replace_extension(".aff");
            // Half a pair does not count: "fr.dic" without "fr.aff" is left out.
            if (std::filesystem::is_regular_file(path, error) && std::filesystem::is_regular_file(aff, error))
                names.push_back(path.stem().string());
        }
        std::sort(names.begin(), names.end());
        available = std::move(names);
        return *available;
    }

    // The caller must keep holding the mutex while it uses the reference, as the Hunspell object
    // is shared by all users of this State.
    Hunspell& dictionaryLocked(const std::string& name) AUREN_REQUIRES(mutex) {
        auto& slot = loaded[name];
        if (!slot) {
            const auto aff = (folder / (name + ".aff")).string();
            const auto dic = (folder / (name + ".dic")).string();
            slot = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
        }
        return *slot;
    }
};

namespace {

std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

}  // namespace

SystemSpellChecker::SystemSpellChecker(std::filesystem::path folder) : state_(std::make_shared<State>()) {
    state_->folder = std::move(folder);
}

SpellChecking SystemSpellChecker::checking() const {
    // The lambdas hold copies, and with them the shared State, so they stay usable after this
    // checker is gone.
    const SystemSpellChecker checker = *this;
    return SpellChecking{
        [checker](const std::string& word, const std::optional<std::string>& language) {
            return checker.knows(word, language);
        },
        [checker](const std::optional<std::string>& language) { return checker.dictionaries(language); },
    };
}

SpellChecking SystemSpellChecker::live() { return SystemSpellChecker().checking(); }

std::vector<std::string> SystemSpellChecker::availableLanguages() const {
    MutexLock lock(state_->mutex);
    return state_->availableLocked();
}

std::optional<std::vector<std::string>> SystemSpellChecker::dictionaries(
    const std::optional<std::string>& language) const {
    // Works on a copy of the list, so the mutex is already free again during the matching below.
    const auto available = availableLanguages();
    const auto has = [&](const std::string& name) {
        return std::find(available.begin(), available.end(), name) != available.end();
    };
    const std::vector<std::string> candidates = language ? std::vector<std::string>{*language}
                                                         : std::vector<std::string>{"en", "fr"};
    std::vector<std::string> picked;
    for (const auto& candidate : candidates) {
        const std::string code = DictationLanguage::languageCode(candidate);
        if (const auto name = underscored(candidate); has(name)) {
            picked.push_back(name);
        } else if (has(code)) {
            picked.push_back(code);
        } else if (const auto same = std::find_if(available.begin(), available.end(),
                                                  [&](const std::string& name) {
                                                      // With only "en_US" installed, "en-GB" finds neither
                                                      // "en_GB" nor "en" and ends up here with "en_US".
                                                      return DictationLanguage::languageCode(name) == code;
                                                  });
                   same != available.end()) {
            picked.push_back(*same);
        }
    }
    if (picked.empty()) return std::nullopt;
    return picked;
}

bool SystemSpellChecker::knows(const std::string& word, const std::optional<std::string>& language) const {
    const auto names = dictionaries(language);
    if (!names) return true;
    // Taken only now because dictionaries() locks the same mutex itself. It stays held during
    // loading and spelling, so one thread at a time uses a dictionary.
    MutexLock lock(state_->mutex);
    for (const auto& name : *names) {
        Hunspell& dictionary = state_->dictionaryLocked(name);
        // A word that cannot be converted for this dictionary is just not accepted by it; the next
        // one is still asked.
        const auto asWritten = HunspellEncoding::encoded(word, dictionary.get_dict_encoding());
        if (asWritten && dictionary.spell(*asWritten)) return true;
    }
    return false;
}

}  // namespace auren
