#include "AurenCore/DictationText/SeamSpelling.hpp"

#include <algorithm>
#include <condition_variable>
#include <utility>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"

namespace auren {

// What the queued look-ups share with this object: they may still run after
// it is gone.
struct SeamSpelling::Shared {
    Mutex mutex;
    State state AUREN_GUARDED_BY(mutex);
    std::function<bool(const std::string&)> lookup;
};

namespace {

// The wake-up of one `settled` call: the first of the queue's marker job, the
// deadline and the stop request ends the wait; the others find it ended.
// `wake` is waited on with the MutexLock itself: the wait with a stop token
// has no ConditionVariable form.
struct SettledSignal {
    Mutex mutex;
    std::condition_variable_any wake;
    bool done AUREN_GUARDED_BY(mutex) = false;

    void resume() AUREN_EXCLUDES(mutex) {
        {
            MutexLock lock(mutex);
            done = true;
        }
        wake.notify_all();
    }
};

}  // namespace

SeamSpelling::SeamSpelling(SerialQueue* queue, std::function<bool(const std::string& word)> lookup)
    : shared_(std::make_shared<Shared>()), queue_(queue) {
    shared_->lookup = std::move(lookup);
}

std::shared_ptr<SeamSpelling> SeamSpelling::shared(const std::string& language) {
    struct Registry {
        Mutex mutex;
        std::map<std::string, std::shared_ptr<SeamSpelling>> instances AUREN_GUARDED_BY(mutex);
    };
    static Registry* registry = new Registry();  // never destroyed: instances live until the process ends
    MutexLock lock(registry->mutex);
    auto& instance = registry->instances[language];
    if (!instance) {
        instance = std::make_shared<SeamSpelling>(
            &SystemSpelling::queue(), [language](const std::string& word) { return SystemSpelling::knows(word, language); });
    }
    return instance;
}

std::optional<bool> SeamSpelling::knows(const std::string& word) {
    {
        MutexLock lock(shared_->mutex);
        if (const auto found = shared_->state.answers.find(word); found != shared_->state.answers.end())
            return found->second;
        if (!shared_->state.asked.insert(word).second) return std::nullopt;
    }
    if (queue_ == nullptr) {
        const bool answer = shared_->lookup(word);
        MutexLock lock(shared_->mutex);
        shared_->state.answers[word] = answer;
        return answer;
    }
    queue_->async([shared = shared_, word] {
        const bool answer = shared->lookup(word);
        MutexLock lock(shared->mutex);
        shared->state.answers[word] = answer;
    });
    return std::nullopt;
}

void SeamSpelling::settled(std::chrono::nanoseconds within, std::stop_token token) const {
    if (queue_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    const auto room = std::chrono::steady_clock::time_point::max() - now;
    const auto deadline = within >= room ? std::chrono::steady_clock::time_point::max()
                                         : now + std::max(within, std::chrono::nanoseconds::zero());
    auto signal = std::make_shared<SettledSignal>();
    queue_->async([signal] { signal->resume(); });
    MutexLock lock(signal->mutex);
    // The condition is read by the wait, with the lock held.
    signal->wake.wait_until(lock, token, deadline, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return signal->done; });
}

SeamSpelling::State SeamSpelling::state() const {
    MutexLock lock(shared_->mutex);
    return shared_->state;
}

}  // namespace auren
