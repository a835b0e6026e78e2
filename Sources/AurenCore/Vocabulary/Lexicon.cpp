#include "AurenCore/Vocabulary/Lexicon.hpp"

#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "AurenCore/Language/WordPattern.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"

namespace auren {

struct Lexicon::Shared {
    std::unordered_set<std::string> taught;
    Lookup lookup;
    bool blocking = false;
    SerialQueue* queue = nullptr;
    std::mutex cacheMutex;
    std::unordered_map<std::string, bool> cache;

    // The answer that needs no look-up: yes for a word with a number
    // character or a taught word; never no.
    bool settled(const std::string& word) const {
        for (const auto& character : Graphemes::split(word)) {
            const auto scalar = Unicode::firstScalar(character);
            if (scalar && Unicode::hasNumericType(*scalar)) return true;
        }
        return taught.contains(word);
    }

    std::optional<bool> cached(const std::string& word) {
        std::lock_guard lock(cacheMutex);
        const auto found = cache.find(word);
        if (found == cache.end()) return std::nullopt;
        return found->second;
    }

    // On the queue: the word as written, then with its first character
    // upper-cased.
    bool lookUp(const std::string& word) const {
        if (lookup(word)) return true;
        const std::string first = Graphemes::prefix(word, 1);
        return lookup(Unicode::uppercased(first) + word.substr(first.size()));
    }
};

namespace {

// One preparation: open until its job ends, its deadline passes or its caller
// is stopped, whichever comes first.
struct PreparedRun {
    std::mutex mutex;
    std::condition_variable closedSignal;
    bool open = true;

    void close() {
        {
            std::lock_guard lock(mutex);
            open = false;
        }
        closedSignal.notify_all();
    }
};

}  // namespace

Lexicon::Lexicon(const std::vector<std::string>& taught, bool blocking, SerialQueue& queue, Lookup lookup)
    : shared_(std::make_shared<Shared>()) {
    for (const auto& text : taught) {
        for (auto& word : WordPattern::words(text)) shared_->taught.insert(std::move(word));
    }
    shared_->lookup = std::move(lookup);
    shared_->blocking = blocking;
    shared_->queue = &queue;
}

Lexicon::Lexicon(std::optional<std::string> language, const std::vector<std::string>& taught, bool blocking)
    : Lexicon(taught, blocking, SystemSpelling::queue(), [language = std::move(language)](const std::string& word) {
          return SystemSpelling::knows(word, language);
      }) {}

bool Lexicon::isWord(const std::string& word) const {
    if (shared_->settled(word)) return true;
    if (const auto answer = shared_->cached(word)) return *answer;
    if (!shared_->blocking) return true;
    const bool answer = shared_->queue->sync([shared = shared_, &word] { return shared->lookUp(word); });
    std::lock_guard lock(shared_->cacheMutex);
    shared_->cache[word] = answer;
    return answer;
}

void Lexicon::prepare(const std::vector<std::string>& words, std::chrono::nanoseconds within,
                      std::stop_token token) const {
    std::vector<std::string> picked;
    std::unordered_set<std::string> seen;
    for (const auto& word : words) {
        if (shared_->settled(word) || shared_->cached(word) || !seen.insert(word).second) continue;
        picked.push_back(word);
    }
    if (picked.empty()) return;

    const auto deadline = std::chrono::steady_clock::now() + within;
    auto run = std::make_shared<PreparedRun>();
    // Stopping closes the run; a caller already stopped queues nothing.
    std::stop_callback onStop(token, [run] { run->close(); });
    {
        std::lock_guard lock(run->mutex);
        if (!run->open) return;
    }
    shared_->queue->async([shared = shared_, run, picked = std::move(picked)] {
        for (const auto& word : picked) {
            {
                std::lock_guard lock(run->mutex);
                if (!run->open) break;
            }
            const bool answer = shared->lookUp(word);
            std::lock_guard runLock(run->mutex);
            if (!run->open) break;  // the caller has gone: this answer is dropped
            std::lock_guard cacheLock(shared->cacheMutex);
            shared->cache[word] = answer;
        }
        run->close();
    });

    std::unique_lock lock(run->mutex);
    run->closedSignal.wait_until(lock, deadline, [&] { return !run->open; });
    run->open = false;
}

}  // namespace auren
