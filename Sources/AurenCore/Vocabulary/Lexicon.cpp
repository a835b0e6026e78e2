/*
 * Decides whether a word counts as known by trying the cheap answers first, a number character or
 * a taught word, then the cache, and last a look-up on the serial queue. `isWord` either waits for
 * that look-up or assumes yes, while `prepare` fills the cache ahead of time within a deadline.
 * The state sits behind a shared pointer that queued jobs also hold, so a job may finish after its
 * caller has returned. Each preparation has its own open flag, and an answer is cached only while
 * that flag is set. Where both locks are needed, the run's mutex is taken before the cache's.
 */
#include "AurenCore/Vocabulary/Lexicon.hpp"

#include <unordered_map>
#include <unordered_set>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

#include "AurenCore/Language/WordPattern.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"

namespace auren {

// Everything but the cache is set in the constructor and only read afterwards, which is why the
// cache alone has a mutex.
struct Lexicon::Shared {
    std::unordered_set<std::string> taught;
    Lookup lookup;
    bool blocking = false;
    SerialQueue* queue = nullptr;
    Mutex cacheMutex;
    std::unordered_map<std::string, bool> cache AUREN_GUARDED_BY(cacheMutex);

    // The answer that needs no look-up: yes for a word with a number
    // character or a taught word; never no.
    bool settled(const std::string& word) const {
        // One such character anywhere is enough: "mp3" is accepted without a look-up.
        for (const auto& character : Graphemes::split(word)) {
            const auto scalar = Unicode::firstScalar(character);
            if (scalar && Unicode::hasNumericType(*scalar)) return true;
        }
        return taught.contains(word);
    }

    std::optional<bool> cached(const std::string& word) AUREN_EXCLUDES(cacheMutex) {
        MutexLock lock(cacheMutex);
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
    Mutex mutex;
    ConditionVariable closedSignal;
    // Goes from true to false once and is not reopened, so closing twice does no harm.
    bool open AUREN_GUARDED_BY(mutex) = true;

    void close() AUREN_EXCLUDES(mutex) {
        {
            MutexLock lock(mutex);
            open = false;
        }
        // Notifies after the lock is released, so the woken caller can take the mutex at once.
        closedSignal.notifyAll();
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
    // The assumed yes is not cached; otherwise `prepare` would skip the word and its real answer
    // would not be found.
    if (!shared_->blocking) return true;
    // Capturing `word` by reference works because `sync` returns only once the answer is there. No
    // lock is held meanwhile, so other threads can still read the cache.
    const bool answer = shared_->queue->sync([shared = shared_, &word] { return shared->lookUp(word); });
    MutexLock lock(shared_->cacheMutex);
    shared_->cache[word] = answer;
    return answer;
}

void Lexicon::prepare(const std::vector<std::string>& words, std::chrono::nanoseconds within,
                      std::stop_token token) const {
    std::vector<std::string> picked;
    std::unordered_set<std::string> seen;
    for (const auto& word : words) {
        // `cached` is tested for having an answer, not for its value, so a word known to be no
        // dictionary word is skipped too.
        if (shared_->settled(word) || shared_->cached(word) || !seen.insert(word).second) continue;
        picked.push_back(word);
    }
    if (picked.empty()) return;

    // Time spent waiting behind other jobs on the queue counts against the deadline as well.
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto run = std::make_shared<PreparedRun>();
    // Stopping closes the run; a caller already stopped queues nothing.
    std::stop_callback onStop(token, [run] { run->close(); });
    {
        // A stop callback runs at once, inside its constructor, when the token is already stopped;
        // this check sees the result.
        MutexLock lock(run->mutex);
        if (!run->open) return;
    }
    shared_->queue->async([shared = shared_, run, picked = std::move(picked)] {
        for (const auto& word : picked) {
            {
                MutexLock lock(run->mutex);
                if (!run->open) break;
            }
            // Looked up without the run's lock, so a caller whose deadline passes can close the
            // run during a slow look-up.
            const bool answer = shared->lookUp(word);
            // The run's lock is held from the check to the store. Once `prepare` has closed the
            // run and returned, no answer of this run can reach the cache.
            MutexLock runLock(run->mutex);
            if (!run->open) break;  // the caller has gone: this answer is dropped
            MutexLock cacheLock(shared->cacheMutex);
            shared->cache[word] = answer;
        }
        run->close();
    });

    // Declared after `onStop`, so it is released first on return. The callback's destructor waits
    // for a callback running on another thread, which needs this mutex; holding it there would
    // deadlock.
    MutexLock lock(run->mutex);
    // The loop absorbs spurious wake-ups, and is skipped if the job has already closed the run.
    while (run->open) {
        if (run->closedSignal.waitUntil(lock, deadline) == std::cv_status::timeout) break;
    }
    // After a timeout this is what tells the job to stop; in the other cases the flag is already
    // false.
    run->open = false;
}

}  // namespace auren
