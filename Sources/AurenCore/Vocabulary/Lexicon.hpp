#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"

namespace auren {

// Answers whether a word is a dictionary word: yes when it holds a number
// character or was taught, else what the spell checker says (asked as
// written, then with its first character upper-cased, so "paris" counts when
// the checker knows "Paris"). Answers are cached for the life of the lexicon.
// Look-ups run only on the lexicon's serial queue. A non-blocking lexicon
// never waits for the spell checker: a word it has not looked up counts as a
// word; its owner warms it with `prepare`. Copies share one cache; safe to
// use from any thread.
class Lexicon {
public:
    using Lookup = std::function<bool(const std::string& word)>;

    // `taught` texts are split into words with the word pattern (lower-cased,
    // straight apostrophes); `queue` must outlive every look-up.
    Lexicon(const std::vector<std::string>& taught, bool blocking, SerialQueue& queue, Lookup lookup);

    // A lexicon over the installed spell checker (SystemSpelling) in that
    // language, looking up on the spelling queue.
    Lexicon(std::optional<std::string> language, const std::vector<std::string>& taught, bool blocking);

    // Words are compared exactly as passed. A blocking lexicon must not be
    // asked on its own queue.
    bool isWord(const std::string& word) const;

    // Looks up, in order on the queue, the distinct words that are neither
    // settled nor cached, and caches each answer as it comes. Returns when
    // all are looked up, when `within` has passed, or when `token` is stopped,
    // whichever comes first; afterwards the job stops before its next word
    // and the answer of a look-up still running is not cached.
    void prepare(const std::vector<std::string>& words, std::chrono::nanoseconds within,
                 std::stop_token token = {}) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace auren
