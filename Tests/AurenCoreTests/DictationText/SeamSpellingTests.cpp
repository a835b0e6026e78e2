/*
 * Checks a spell look-up that does not make its caller wait: the first question about a word
 * queues the look-up and returns no value, and a later one returns the stored answer. A gated
 * checker holds look-ups until it is opened, so a test decides when an answer can arrive, and its
 * list of words shows what was really looked up. Between the questions, settled waits for the
 * queue within a budget and a stop token. The last tests cover which instances are shared between
 * languages and how a name tagger makes its platform tagger.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/DictationText/NameTagger.hpp"
#include "AurenCore/DictationText/SeamSpelling.hpp"

namespace auren {
namespace SeamSpellingTests {

using namespace std::chrono_literals;

// A spell checker that knows a fixed set of words, counts its look-ups and,
// until opened, holds every look-up at its start.
struct GatedChecker {
    // Members are initialised in the order of their declaration, so gate must stay declared before
    // opened, which takes its future from it.
    explicit GatedChecker(std::set<std::string> words) : known(std::move(words)), opened(gate.get_future().share()) {}

    std::set<std::string> known;
    std::promise<void> gate;
    std::shared_future<void> opened;
    std::mutex mutex;
    std::vector<std::string> lookedUp;

    // The function keeps a pointer to this checker, which must therefore outlive every look-up
    // made through it.
    std::function<bool(const std::string&)> lookup() {
        return [this](const std::string& word) {
            // The wait comes before the lock, so a held look-up does not block lookUps().
            opened.wait();
            std::lock_guard lock(mutex);
            lookedUp.push_back(word);
            return known.contains(word);
        };
    }
    // May be called once per checker, since a second set_value throws. The shared future stays
    // ready, so later look-ups pass straight through.
    void open() { gate.set_value(); }
    std::vector<std::string> lookUps() {
        std::lock_guard lock(mutex);
        return lookedUp;
    }
};

TEST(SeamSpelling, AnswersAfterTheQueueHasSettled) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    GatedChecker checker({"how"});
    checker.open();
    SeamSpelling spelling(&queue, checker.lookup());

    EXPECT_EQ(spelling.knows("how"), std::nullopt);
    EXPECT_EQ(spelling.knows("zorblax"), std::nullopt);
    // The hour is only an upper bound: the wait ends as soon as the look-ups are done.
    spelling.settled(1h);
    EXPECT_EQ(spelling.knows("how"), true);
    EXPECT_EQ(spelling.knows("zorblax"), false);
    EXPECT_EQ(checker.lookUps(), (std::vector<std::string>{"how", "zorblax"}));
}

TEST(SeamSpelling, AWordAskedAgainDuringItsLookUpQueuesNothing) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    GatedChecker checker({"how"});
    SeamSpelling spelling(&queue, checker.lookup());

    EXPECT_EQ(spelling.knows("how"), std::nullopt);
    EXPECT_EQ(spelling.knows("how"), std::nullopt);
    // The held word stays listed as asked, and the single look-up at the end shows that the second
    // question added none.
    EXPECT_EQ(spelling.state().asked, (std::set<std::string>{"how"}));
    checker.open();
    spelling.settled(1h);
    EXPECT_EQ(spelling.knows("how"), true);
    EXPECT_EQ(checker.lookUps(), (std::vector<std::string>{"how"}));
}

TEST(SeamSpelling, AnEndedBudgetOrAStoppedTokenEndsTheWaitWithLookUpsQueued) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    GatedChecker checker({"how"});
    SeamSpelling spelling(&queue, checker.lookup());
    EXPECT_EQ(spelling.knows("how"), std::nullopt);

    // The look-up is held: only the budget or the token can end these waits.
    spelling.settled(0s);
    spelling.settled(-5s);
    std::stop_source stop;
    // The stop is requested before the wait begins, so the hour-long budget must be cut short by
    // the token alone.
    stop.request_stop();
    spelling.settled(1h, stop.get_token());
    EXPECT_EQ(spelling.knows("how"), std::nullopt);
    EXPECT_TRUE(spelling.state().answers.empty());

    // The answer still arrives later.
    checker.open();
    spelling.settled(1h);
    EXPECT_EQ(spelling.knows("how"), true);
}

TEST(SeamSpelling, WithoutAQueueLooksUpAtOnce) {
    GatedChecker checker({"how"});
    checker.open();
    // Here the look-up runs inside knows itself, so the gate has to be open beforehand or the
    // first question would block for good.
    SeamSpelling spelling(nullptr, checker.lookup());
    EXPECT_EQ(spelling.knows("how"), true);
    EXPECT_EQ(spelling.knows("zorblax"), false);
    spelling.settled(1h);
    EXPECT_EQ(spelling.knows("how"), true);
    EXPECT_EQ(checker.lookUps(), (std::vector<std::string>{"how", "zorblax"}));
}

TEST(SeamSpelling, SharedInstancesPerIdentifierTaggersPerLanguageCode) {
    // Spelling depends on the region, so en-CA and en-US get separate instances; taggers are
    // shared by language code alone, and en_US with an underscore also comes down to en.
    EXPECT_NE(SeamSpelling::shared("en-CA"), SeamSpelling::shared("en-US"));
    EXPECT_EQ(SeamSpelling::shared("en-CA"), SeamSpelling::shared("en-CA"));
    EXPECT_EQ(NameTagger::shared("en-CA"), NameTagger::shared("en-US"));
    EXPECT_NE(NameTagger::shared("en-CA"), NameTagger::shared("fr-CA"));
    EXPECT_EQ(NameTagger::shared("en_US")->language(), "en");
}

// A platform tagger that calls every word in `names` a name.
struct ListTagging : NameTagging {
    explicit ListTagging(std::set<std::string> words) : names(std::move(words)) {}
    std::set<std::string> names;
    // Takes the word from the offset up to the next space or the end: "vers Paris" gives Paris at
    // 5 and vers at 0. The offset is used as a byte index, which equals the UTF-16 offset only for
    // ASCII text such as this.
    bool isName(const std::string& text, std::size_t utf16Offset) override {
        const auto end = text.find(' ', utf16Offset);
        return names.contains(text.substr(utf16Offset, end == std::string::npos ? std::string::npos : end - utf16Offset));
    }
};

TEST(SeamSpelling, ANameTaggerMakesItsPlatformTaggerOnce) {
    std::vector<std::string> made;
    NameTagger tagger("fr", [&made](const std::string& code) -> std::unique_ptr<NameTagging> {
        made.push_back(code);
        return std::make_unique<ListTagging>(std::set<std::string>{"Paris"});
    });
    EXPECT_TRUE(tagger.isName("Paris", 0));
    EXPECT_TRUE(tagger.isName("vers Paris", 5));
    EXPECT_FALSE(tagger.isName("vers Paris", 0));
    EXPECT_EQ(made, (std::vector<std::string>{"fr"}));

    // A language the platform has no tagger for: no name, and no second try.
    int tries = 0;
    NameTagger none("xx", [&tries](const std::string&) -> std::unique_ptr<NameTagging> {
        ++tries;
        return nullptr;
    });
    EXPECT_FALSE(none.isName("Paris", 0));
    EXPECT_FALSE(none.isName("Paris", 0));
    EXPECT_EQ(tries, 1);
}

}  // namespace SeamSpellingTests
}  // namespace auren
