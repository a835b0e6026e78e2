#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace auren {

class SerialQueue;

// The spell checker's answers for the first words of dictated chunks, kept
// so that a join reads them without waiting. Questions are answered in the
// background on a serial queue (the spelling queue); a caller that needs the
// answers waits for them with `settled`, within a budget. Shared between
// threads; one shared instance per language identifier for the life of the
// process (`shared`).
class SeamSpelling {
public:
    // The answers so far and every word ever asked about, answered or not.
    struct State {
        std::map<std::string, bool> answers;
        std::set<std::string> asked;

        bool operator==(const State&) const = default;
    };

    // `lookup` asks the spell checker about one word; it runs on `queue`
    // (which outlives this object and its queued jobs), or at once on the
    // asking thread when there is no queue.
    SeamSpelling(SerialQueue* queue, std::function<bool(const std::string& word)> lookup);

    SeamSpelling(const SeamSpelling&) = delete;
    SeamSpelling& operator=(const SeamSpelling&) = delete;

    // The instance of a language identifier ("en-CA" and "en-US" are two),
    // made on first use: its look-ups are SystemSpelling::knows with this
    // identifier, on SystemSpelling::queue().
    static std::shared_ptr<SeamSpelling> shared(const std::string& language);

    // The stored answer for `word` (lower-cased by the caller). Without one,
    // the word's look-up is started, unless it already was, and no answer is
    // given yet (without a queue the look-up runs here and its answer is
    // given). Every word is looked up at most once. Never waits for the
    // spell checker when there is a queue.
    std::optional<bool> knows(const std::string& word);

    // Returns when every look-up queued before the call has finished, when
    // `within` has passed, or when `token` is stopped, whichever comes first;
    // at once without a queue. Look-ups still running go on and store their
    // answers later.
    void settled(std::chrono::nanoseconds within, std::stop_token token = {}) const;

    // A copy of the answers and the words asked so far.
    State state() const;

private:
    struct Shared;

    std::shared_ptr<Shared> shared_;
    SerialQueue* const queue_;
};

}  // namespace auren
