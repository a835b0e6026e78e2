/*
 * Runs Lexicon against scripted look-ups on a SerialQueue, so that tests can read which words were
 * asked and in what order. With true as its second argument a lexicon looks words up inside
 * isWord; with false it answers yes until prepare has cached an answer within its time budget.
 * Look-ups run on the queue's thread, so tests drain the queue before they assert that nothing
 * more happened.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Vocabulary/Lexicon.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"

namespace auren {
namespace LexiconTests {

using namespace std::chrono_literals;

// A spell checker that knows a fixed set of words and records every question.
struct FakeChecker {
    explicit FakeChecker(std::set<std::string> words = {}) : known(std::move(words)) {}
    std::set<std::string> known;
    // Guards asked, which the queue's thread fills while the test's thread reads it.
    std::mutex mutex;
    std::vector<std::string> asked;

    // The returned function captures this, so the checker must outlive every look-up made through
    // it.
    Lexicon::Lookup lookup() {
        return [this](const std::string& word) {
            std::lock_guard lock(mutex);
            asked.push_back(word);
            return known.contains(word);
        };
    }
    std::vector<std::string> questions() {
        std::lock_guard lock(mutex);
        return asked;
    }
};

// Waits until the queue has run everything queued so far.
void drain(SerialQueue& queue) { queue.sync([] { return 0; }); }

// Words with a digit or number character and words from the given vocabulary are settled. The
// vocabulary's curly apostrophes match the splitter's straight ones, and case is ignored.
TEST(Lexicon, SettledWordsNeedNoLookUp) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    FakeChecker checker;
    const Lexicon lexicon({"O\u2019Brien\u2019s caf\u00E9"}, true, queue, checker.lookup());
    for (const char* word : {"2024", "mp3", "\u00BD", "o'brien's", "caf\u00E9"}) EXPECT_TRUE(lexicon.isWord(word)) << word;
    EXPECT_TRUE(checker.questions().empty());
    // A refused word is asked a second time, hence 2 questions.
    EXPECT_FALSE(lexicon.isWord("O\u2019Brien\u2019s"));  // not in the splitter's form: asked
    EXPECT_EQ(checker.questions().size(), 2u);
}

TEST(Lexicon, BlockingLooksUpOnceWithTheCapitalRetry) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    FakeChecker checker({"London", "the"});
    const Lexicon lexicon({}, true, queue, checker.lookup());
    EXPECT_TRUE(lexicon.isWord("london"));
    EXPECT_TRUE(lexicon.isWord("london"));
    EXPECT_FALSE(lexicon.isWord("zorbly"));
    // "london" is refused, then "London" accepted; the second call is answered from the cache.
    // "zorbly" fails in both forms.
    EXPECT_EQ(checker.questions(), (std::vector<std::string>{"london", "London", "zorbly", "Zorbly"}));
}

TEST(Lexicon, NonBlockingAnswersYesUntilPrepared) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    FakeChecker checker({"the"});
    const Lexicon lexicon({"Murmel"}, false, queue, checker.lookup());
    EXPECT_TRUE(lexicon.isWord("zorbly"));
    EXPECT_TRUE(checker.questions().empty());

    // The repeated "the" is asked once; "42" and the listed "murmel" are settled. Only the refused
    // "zorbly" gets a capital retry, which makes 3 questions.
    lexicon.prepare({"the", "the", "42", "murmel", "zorbly"}, 10s);
    EXPECT_EQ(checker.questions(), (std::vector<std::string>{"the", "zorbly", "Zorbly"}));
    EXPECT_FALSE(lexicon.isWord("zorbly"));
    EXPECT_TRUE(lexicon.isWord("the"));

    // Only settled or cached words: nothing is queued.
    lexicon.prepare({"the", "7", "zorbly"}, 10s);
    lexicon.prepare({}, 10s);
    // Gives any job queued by mistake the chance to run before the questions are counted.
    drain(queue);
    EXPECT_EQ(checker.questions().size(), 3u);
}

// A look-up that waits until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags stay true once set, so a wait that begins after its signal returns at once.
    bool entered = false, released = false;

    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    void awaitEntry() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
};

TEST(Lexicon, ABudgetThatRunsOutDropsTheLookUpInFlight) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    Gate gate;
    std::mutex mutex;
    std::vector<std::string> asked;
    const Lexicon lexicon({}, false, queue, [&](const std::string& word) {
        {
            // This block frees the mutex before the gate, so a look-up held there does not keep it
            // locked.
            std::lock_guard lock(mutex);
            asked.push_back(word);
        }
        if (word == "slow") gate.pass();
        return false;
    });
    // Returns at its deadline while "slow" is still being looked up (or, on a
    // very slow machine, before the job got that far).
    lexicon.prepare({"slow", "later"}, 200ms);
    // Opened after prepare has returned; draining then lets the late job finish with the locals it
    // holds by reference.
    gate.release();
    drain(queue);
    EXPECT_TRUE(lexicon.isWord("slow"));   // a late answer is not cached
    EXPECT_TRUE(lexicon.isWord("later"));  // never reached
    std::lock_guard lock(mutex);
    // "Slow" is allowed because the no for "slow" may still lead to its capital retry.
    for (const auto& word : asked) EXPECT_TRUE(word == "slow" || word == "Slow") << word;  // stopped after it
}

TEST(Lexicon, AStoppedCallerReturnsPromptly) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    Gate gate;
    const Lexicon lexicon({}, false, queue, [&](const std::string&) {
        gate.pass();
        return false;
    });
    std::stop_source stop;
    // Requests the stop once the look-up is in flight. The gate opens only after prepare returns,
    // so a prepare that waited for the look-up would hang until its hour ran out.
    std::thread stopper([&] {
        gate.awaitEntry();
        stop.request_stop();
    });
    lexicon.prepare({"word"}, 1h, stop.get_token());
    stopper.join();
    gate.release();
    drain(queue);
    EXPECT_TRUE(lexicon.isWord("word"));

    std::stop_source already;
    already.request_stop();
    // Stopped before the call: no answer is cached, so "other" keeps its default yes.
    lexicon.prepare({"other"}, 1h, already.get_token());
    drain(queue);
    EXPECT_TRUE(lexicon.isWord("other"));
}

TEST(Lexicon, SystemSpellingWithoutACheckerKnowsEveryWord) {
    const Lexicon lexicon(std::string("en-US"), {}, true);
    EXPECT_TRUE(lexicon.isWord("zorbly"));

    // The checker knows "Paris" in French alone, so "paris" passes through the capital retry for
    // "fr" and fails for "en".
    SystemSpelling::install(SpellChecking{
        [](const std::string& word, const std::optional<std::string>& language) {
            return word == "Paris" && language == "fr";
        },
        [](const std::optional<std::string>&) { return std::optional<std::vector<std::string>>(); },
    });
    EXPECT_TRUE(Lexicon(std::string("fr"), {}, true).isWord("paris"));
    EXPECT_FALSE(Lexicon(std::string("en"), {}, true).isWord("paris"));
    EXPECT_TRUE(lexicon.isWord("zorbly"));  // answers cached before stay
    // The installed checker is shared by the whole process; an empty one is put back for tests
    // that run later.
    SystemSpelling::install(SpellChecking{});
}

}  // namespace LexiconTests
}  // namespace auren
