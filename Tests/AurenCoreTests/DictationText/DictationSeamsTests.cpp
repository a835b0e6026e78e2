/*
 * Checks how separately recognized pieces of dictation are joined into one text, and when the
 * capital that opens a piece is lowered. A test builds the seams from a language, a list of terms,
 * a spelling source and a name test, then compares the joined string. Script supplies the last two
 * and logs the words they receive, so a test can also show that nobody was asked. Without a queue
 * the spelling answer counts in the same join; with one it may come later, so those tests wait for
 * it between joins, or hold it back, to control which join sees it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/DictationText/DictationSeams.hpp"
#include "AurenCore/DictationText/SeamSpelling.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {
namespace DictationSeamsTests {

using namespace std::chrono_literals;
using Piece = DictationSeams::Piece;

// A spell checker that knows every word but the `unknown` ones, and a name
// tagger that knows `names`; both record what they were asked. The tagger
// reads the word from the joined text at the UTF-16 range it is given.
struct Script {
    // Held in lower case, because the checker is asked for the lowered word: "Zorblax" arrives as
    // "zorblax", is unknown and so keeps its capital.
    std::set<std::string> unknown{"zorblax"};
    // Matched with the capital, because the tagger sees the word as it stands in the joined text.
    std::set<std::string> names{"Paris"};
    // Guards both logs: with a queue the spelling closure may run on another thread than the name
    // test.
    std::mutex mutex;
    std::vector<std::string> spellingAsked;
    std::vector<std::string> namesAsked;

    // The closure captures this, so the Script must outlive any spelling question still waiting on
    // the queue.
    std::shared_ptr<SeamSpelling> spelling(SerialQueue* queue = nullptr) {
        return std::make_shared<SeamSpelling>(queue, [this](const std::string& word) {
            std::lock_guard lock(mutex);
            spellingAsked.push_back(word);
            return !unknown.contains(word);
        });
    }
    // The range counts UTF-16 units, not bytes, so the text is converted before it is cut; cutting
    // the UTF-8 string directly would miss the word after any accent or emoji.
    DictationSeams::NameTest isName() {
        return [this](const std::string& text, std::size_t start, std::size_t length) {
            const std::string word = UTF16::decoded(UTF16::units(text).substr(start, length));
            std::lock_guard lock(mutex);
            namesAsked.push_back(word);
            return names.contains(word);
        };
    }
};

// Rows are filled by position, so a row that sets consults must write out terms first, even when
// it is empty.
struct SeamCase {
    std::string language;
    std::vector<std::string> pieces;
    std::string expected;
    std::vector<std::string> terms = {};
    // Whether the spell checker and the name tagger may be asked at all.
    bool consults = true;
};

TEST(DictationSeams, JoinsFinalPieces) {
    const std::vector<SeamCase> cases = {
        {"en-CA", {}, ""},
        {"en-CA", {"  ", "\n", ""}, ""},
        {"en-CA", {"Hello there", "How are you"}, "Hello there how are you"},
        {"en-CA", {"Hello there.", "How are you"}, "Hello there. How are you"},
        {"en-CA", {"  Um, How  "}, "Um, How"},
        {"en-CA", {"\n", "How are you", "Fine"}, "How are you fine"},
        {"en-CA", {"So", "I think"}, "So I think"},
        {"en-CA", {"So", "I'm here"}, "So I'm here"},
        {"en-CA", {"So", "I\u2019ll go"}, "So I\u2019ll go"},
        {"fr-CA", {"Donc", "I think"}, "Donc I think"},
        {"fr-CA", {"Donc", "I'm here"}, "Donc i'm here"},
        {"en-CA", {"So", "A cat"}, "So a cat"},
        {"fr-CA", {"Donc", "A la maison"}, "Donc a la maison"},
        {"fr-CA", {"Donc", "Y aller"}, "Donc y aller"},
        {"fr-CA", {"Donc", "\u00C0 demain"}, "Donc \u00E0 demain"},
        {"fr-CA", {"Donc", "A\u0300 demain"}, "Donc a\u0300 demain"},
        {"en-CA", {"So", "Y not"}, "So Y not"},
        {"en-CA", {"So", "\u00C0 la carte"}, "So \u00C0 la carte"},
        {"en-CA", {"So", "B plan"}, "So B plan"},
        {"fr-CA", {"Donc", "B"}, "Donc B"},
        {"en-CA", {"We use", "HTML now"}, "We use HTML now"},
        {"en-CA", {"She has a", "PhD in it"}, "She has a PhD in it"},
        {"en-CA", {"Play the", "MP3 file"}, "Play the MP3 file"},
        {"en-CA", {"We use", "\"Zephyr\" daily"}, "We use \"Zephyr\" daily", {"Zephyr"}},
        {"en-CA", {"We use", "Zephyr daily"}, "We use zephyr daily"},
        {"en-CA", {"I love", "York"}, "I love York", {"New York"}},
        {"en-CA", {"Make it", "Well-known"}, "Make it well-known"},
        {"en-CA", {"We went to", "Paris today"}, "We went to Paris today"},
        {"en-CA", {"We saw", "Zorblax again"}, "We saw Zorblax again"},
        {"en-CA", {"So", "Um well"}, "So um well", {}, false},
        {"fr-CA", {"Alors", "Euh bon"}, "Alors euh bon", {}, false},
        {"en-CA", {"So", "Euh bon"}, "So euh bon"},
        {"en-CA", {"Hello there", "\n", "How are you"}, "Hello there How are you", {}, false},
        {"en-CA", {"Hello there", " \n ", "  ", "How are you", "What"}, "Hello there How are you what"},
        {"en-CA", {"Hello there\n", "How are you"}, "Hello there How are you", {}, false},
        {"en-CA", {"Hello there", "\n How are you"}, "Hello there How are you", {}, false},
        {"fr-CA", {"Vraiment ? \u00BB", "Bon"}, "Vraiment ? \u00BB Bon", {}, false},
        {"fr-CA", {"Pommes, poires, etc,", "Bananes"}, "Pommes, poires, etc, bananes"},
        {"en-CA", {"It is done.)", "Next"}, "It is done.) Next", {}, false},
        {"en-CA", {"He said", "\u00ABBonjour\u00BB"}, "He said \u00ABBonjour\u00BB", {}, false},
        {"de-DE", {"  Hallo  ", "Wie geht es", "Um"}, "Hallo Wie geht es Um", {}, false},
        {"en-CA", {"We saw", "\u00C9mile's way"}, "We saw \u00E9mile's way"},
    };
    // A new Script and new seams for each row keep the logs and the stored decisions of one row
    // out of the next.
    for (const auto& row : cases) {
        Script script;
        const DictationSeams seams(row.language, row.terms, script.spelling(), script.isName());
        EXPECT_EQ(seams.join(row.pieces), row.expected) << row.language << ": " << row.expected;
        // Checked in one direction: a row that leaves consults true does not demand that a
        // question was asked.
        if (!row.consults) {
            EXPECT_TRUE(script.spellingAsked.empty()) << row.expected;
            EXPECT_TRUE(script.namesAsked.empty()) << row.expected;
        }
    }
}

TEST(DictationSeams, AsksNamesAtTheWordOfTheJoinedTextThenSpellingLowerCased) {
    Script script;
    const DictationSeams seams("en-US", {}, script.spelling(), script.isName());
    // The second piece starts at UTF-16 unit 8 of the joined text: four for "Café", one space, two
    // for the emoji, one space. In UTF-8 bytes it would be 11, so a mix-up of the two shows in the
    // logged word.
    EXPECT_EQ(seams.join(std::vector<std::string>{"Caf\u00E9 \U0001F600", "\u00C9mile, Say"}),
              "Caf\u00E9 \U0001F600 \u00E9mile, Say");
    // One word is asked, without its comma: "Café" opens the text and has no seam before it, and
    // "Say" does not open a piece.
    EXPECT_EQ(script.namesAsked, (std::vector<std::string>{"\u00C9mile"}));
    EXPECT_EQ(script.spellingAsked, (std::vector<std::string>{"\u00E9mile"}));
}

TEST(DictationSeams, CoreDropsOpenersAndClosingPunctuation) {
    // Marks are stripped at the ends alone, so the apostrophe inside "Don't" and the first period
    // of "U.S." survive. A word made of punctuation gives an empty core.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\u00ABBonjour\u00BB,", "Bonjour"}, {"(\u2026)", ""}, {"\u00BFQu\u00E9?", "Qu\u00E9"},
        {"'Don't'", "Don't"},               {"", ""},         {"U.S.", "U.S"},
    };
    for (const auto& [word, core] : cases) EXPECT_EQ(DictationSeams::core(word), core) << word;
}

TEST(DictationSeams, TermsAreTheWordListTheMeantTextsAndTheNamesInOrder) {
    // The heard forms "zefir" and "jason" do not become terms, and a term found in two sources is
    // listed twice.
    const CorrectionList corrections(std::vector<Correction>{{"zefir", "Zephyr"}, {"jason", "JSON"}});
    EXPECT_EQ(DictationSeams::terms({"Murmel", "Zephyr"}, corrections, {"Ana Lee"}),
              (std::vector<std::string>{"Murmel", "Zephyr", "Zephyr", "JSON", "Ana Lee"}));
}

TEST(DictationSeams, AProvisionalPieceWithoutAnAnswerKeepsItsCapitalAFinalOneIsLoweredAfter) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    Script script;
    const auto spelling = script.spelling(&queue);
    const DictationSeams seams("en-CA", {}, spelling, script.isName());
    const std::vector<Piece> provisional{{"Hello there", true}, {"How are you", false}};
    const std::vector<Piece> final{{"Hello there", true}, {"How are you", true}};

    // No answer has come yet, so the capital stays. Nothing is stored for a piece that is still
    // provisional, which is why the final join below can lower it.
    EXPECT_EQ(seams.join(provisional), "Hello there How are you");
    // Waits until the queued questions are answered; the hour is an upper bound, not a delay.
    spelling->settled(1h);
    EXPECT_EQ(seams.join(final), "Hello there how are you");
    EXPECT_EQ(seams.join(final), "Hello there how are you");
}

TEST(DictationSeams, AStoredKeepOutlastsTheLaterAnswerForFinalPiecesOnly) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    Script script;
    const auto spelling = script.spelling(&queue);
    const DictationSeams seams("en-CA", {}, spelling, script.isName());
    const std::vector<Piece> provisional{{"Hello there", true}, {"How are you", false}};
    const std::vector<Piece> final{{"Hello there", true}, {"How are you", true}};

    // Here the piece is final at its first join, so the decision to keep the capital is stored
    // with the seam and the later answer cannot change text already given out.
    EXPECT_EQ(seams.join(final), "Hello there How are you");
    spelling->settled(1h);
    EXPECT_EQ(seams.join(final), "Hello there How are you");
    // A provisional piece skips the stored decision and uses the answer that is known by now.
    EXPECT_EQ(seams.join(provisional), "Hello there how are you");
    // Another previous text is another seam.
    EXPECT_EQ(seams.join(std::vector<std::string>{"Hello here", "How are you"}), "Hello here how are you");
}

TEST(DictationSeams, PrepareAsksOnlyTheWordsAJoinNeedsAndWaitsForThem) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    Script script;
    const auto spelling = script.spelling(&queue);
    const DictationSeams seams("en-CA", {"Zephyr"}, spelling, script.isName());
    // Two of these words need the checker, "How" and "Zorblax". "Hello" has no seam before it, "I"
    // and "HTML" keep their capitals by form, "so" is already lowered, "Zephyr" is a term and
    // "(…)" has no core.
    const std::vector<std::string> texts{"Hello", " How are you", "I think", "HTML", "so", "Zephyr", "(\u2026)", "Zorblax"};

    // Returns once the answers are in, so the join below lowers "How" at its first try.
    seams.prepare(texts, 1h);
    EXPECT_EQ(spelling->state().answers, (std::map<std::string, bool>{{"how", true}, {"zorblax", false}}));
    EXPECT_EQ(seams.join(texts), "Hello how are you I think HTML so Zephyr (\u2026) Zorblax");

    // Shares the spelling object, so an unchanged set of asked words shows that German adds no
    // question.
    const DictationSeams german("de-DE", {}, spelling, script.isName());
    german.prepare({"Hallo", "Wie geht es"}, 1h);
    EXPECT_EQ(spelling->state().asked, (std::set<std::string>{"how", "zorblax"}));
}

// Eight threads join the same final pieces while the spell checker's answer
// arrives: the first decision stored for the seam is every join's decision.
TEST(DictationSeams, ThreadsJoiningTheSameFinalPiecesGetOneText) {
    SerialQueue queue("ca.tavaro.auren.test-seams");
    Script script;
    // Holds the checker back until the threads have been released, so joins can run both before
    // and after the answer.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // "Where" is reported unknown and keeps its capital with or without an answer, so "How" alone
    // could make two texts differ.
    const auto spelling = std::make_shared<SeamSpelling>(&queue, [opened](const std::string& word) {
        opened.wait();
        return word == "how";
    });
    const DictationSeams seams("en-CA", {}, spelling, script.isName());
    const std::vector<Piece> pieces{{"Hello there", true}, {"How are you", true}, {"Where", true}};

    std::mutex mutex;
    std::set<std::string> texts;
    std::promise<void> start;
    std::shared_future<void> started = start.get_future().share();
    {
        // The jthreads join when this block ends, which is what lets the set be read afterwards
        // without the lock.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                started.wait();
                for (int round = 0; round < 50; ++round) {
                    const std::string text = seams.join(pieces);
                    std::lock_guard lock(mutex);
                    texts.insert(text);
                }
            });
        }
        // The joins are released before the answer; in the other order the answer could be there
        // before any join had to decide without it.
        start.set_value();
        gate.set_value();
        spelling->settled(1h);
    }
    ASSERT_EQ(texts.size(), 1u);
    // The answer is known now, yet a seam stored with its capital must still give that same text.
    EXPECT_EQ(seams.join(pieces), *texts.begin());
}

}  // namespace DictationSeamsTests
}  // namespace auren
