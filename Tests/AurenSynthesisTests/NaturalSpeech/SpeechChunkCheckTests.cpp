/*
 * Tests the check that compares the text a chunk should say with the words heard in it. Both sides
 * are made into plain words, the word errors between them are counted, and a verdict is drawn from
 * the share of errors, the numbers of words and whether anything was heard. The tests take these
 * steps in that order, and the last one runs the whole chain on raw text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"

namespace auren {
namespace SpeechChunkCheckTests {

using Words = std::vector<std::string>;

// `count` distinct ordinary words ("w0 w1 ..."), the last `wrong` of them
// replaced by other words.
std::string chunkCheckText(int count, int wrong = 0) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!text.empty()) text += ' ';
        // Letters, not digits, tell the words apart, since words() would spell a digit out as a
        // word. Index 27 gives "wordbb"; with a count of 10 and 2 wrong, the last two are
        // "otheria" and "otherja". The pairs of letters stay distinct up to 676 words.
        text += (i >= count - wrong ? "other" : "word") + std::string(1, static_cast<char>('a' + i % 26)) +
                std::string(1, static_cast<char>('a' + i / 26));
    }
    return text;
}

// A number counts as the words it is spoken with in the given language, so 24 is two words in
// English and 21 is three in French. Case, accents and full-width forms are folded away, and
// punctuation alone gives no word.
TEST(SpeechChunkCheck, WordsAreSpelledFoldedAndSplit) {
    EXPECT_EQ(SpeechChunkCheck::words("Chapter 3, \u00C9T\u00C9!", "en"), (Words{"chapter", "three", "ete"}));
    EXPECT_EQ(SpeechChunkCheck::words("\u00C9clair", "en"), SpeechChunkCheck::words("eclair", "en"));
    EXPECT_EQ(SpeechChunkCheck::words("\uFF21\uFF22\uFF23 abc", "en"), (Words{"abc", "abc"}));
    EXPECT_EQ(SpeechChunkCheck::words("24", "en"), (Words{"twenty", "four"}));
    EXPECT_EQ(SpeechChunkCheck::words("21", "fr"), (Words{"vingt", "et", "un"}));
    EXPECT_EQ(SpeechChunkCheck::words("  --  ", "en"), Words{});
}

TEST(SpeechChunkCheck, EditDistanceCountsWordErrors) {
    // Neither lambda captures anything, which lets the conditional below turn both into one
    // function pointer type. A capture in either would stop it from compiling.
    const auto none = [](const std::string&) { return false; };
    const auto sequel = [](const std::string& word) { return word == "sequel"; };
    struct Row {
        const char* name;
        Words expected;
        Words heard;
        bool sequelIsFree;
        std::int64_t errors;
    };
    // A free word takes up to three heard words, or none, at no cost; a fourth is an insertion.
    // When it is not free, "sequel" against "see quell" is one substitution and one insertion, so
    // 2. A swap of neighbours has no step of its own and costs 2 as well.
    for (const Row& row : {
             Row{"both empty", {}, {}, false, 0},
             Row{"nothing expected", {}, {"um", "ah"}, false, 2},
             Row{"nothing heard", {"a", "b"}, {}, false, 2},
             Row{"nothing heard, free word", {"a", "sequel"}, {}, true, 1},
             Row{"same", {"a", "b", "c"}, {"a", "b", "c"}, false, 0},
             Row{"one insertion", {"a", "b", "c"}, {"a", "x", "b", "c"}, false, 1},
             Row{"one deletion", {"a", "b", "c"}, {"a", "c"}, false, 1},
             Row{"one substitution", {"a", "b", "c"}, {"a", "x", "c"}, false, 1},
             Row{"a swap", {"a", "b", "c"}, {"b", "a", "c"}, false, 2},
             Row{"free word as two", {"the", "sequel", "works"}, {"the", "see", "quell", "works"}, true, 0},
             Row{"free word as three", {"the", "sequel", "works"}, {"the", "see", "quell", "x", "works"}, true, 0},
             Row{"free word as four", {"the", "sequel", "works"}, {"the", "see", "quell", "x", "y", "works"}, true, 1},
             Row{"free word unheard", {"see", "sequel", "docs"}, {"see", "docs"}, true, 0},
             Row{"not free, same words", {"the", "sequel", "works"}, {"the", "see", "quell", "works"}, false, 2},
         }) {
        EXPECT_EQ(SpeechChunkCheck::editDistance(row.expected, row.heard, row.sequelIsFree ? sequel : none),
                  row.errors)
            << row.name;
    }
}

TEST(SpeechChunkCheck, VerdictByShareLengthAndWordsHeard) {
    struct Row {
        const char* name;
        std::string expected;
        std::string heard;
        std::vector<std::string> spellings;
        SpeechChunkCheck::Verdict verdict;
    };
    // One spelling of several words frees each of them: the row with four of the five words still
    // has no errors.
    const std::vector<std::string> letters = {"alpha bravo charlie delta echo"};
    // The rate is errors over expected words: nine extra words against twelve give 9 / 12 = 0.75.
    // With nothing expected it is 1 once a word is heard, yet a single word passes. With words
    // expected, silence fails even at a rate of 0. The limit on the counts is separate too: 12 - 4
    // = 8 passes, 15 - 5 = 10 fails without one error.
    for (const Row& row : {
             Row{"digits heard as words", "Chapter 24", "chapter twenty four", {}, {true, 0, 3, 3}},
             Row{"folded", "Caf\u00E9 \u00C9clair", "cafe eclair", {}, {true, 0, 2, 2}},
             Row{"both empty", "", "", {}, {true, 0, 0, 0}},
             Row{"nothing expected, one heard", "", "um", {}, {true, 1, 0, 1}},
             Row{"nothing expected, three heard", "", "one two three", {}, {false, 1, 0, 3}},
             Row{"nothing heard", "quiet river", "", {}, {false, 1, 2, 0}},
             Row{"nothing heard, all free", "sequel", "", {"sequel"}, {false, 0, 1, 0}},
             // Two errors are always allowed, but not as many as the words.
             Row{"two words, both wrong", "quiet river", "loud sea", {}, {false, 1, 2, 2}},
             Row{"three words, two wrong", "quiet calm river", "quiet loud sea", {}, {true, 2.0 / 3, 3, 3}},
             // Beyond two, 15% of the words may be wrong.
             Row{"ten, two wrong", chunkCheckText(10), chunkCheckText(10, 2), {}, {true, 0.2, 10, 10}},
             Row{"ten, three wrong", chunkCheckText(10), chunkCheckText(10, 3), {}, {false, 0.3, 10, 10}},
             Row{"twenty, three wrong", chunkCheckText(20), chunkCheckText(20, 3), {}, {true, 0.15, 20, 20}},
             Row{"twenty, four wrong", chunkCheckText(20), chunkCheckText(20, 4), {}, {false, 0.2, 20, 20}},
             Row{"twelve and nine more", chunkCheckText(12), chunkCheckText(12) + " " + chunkCheckText(9),
                 {}, {false, 0.75, 12, 21}},
             // Free words may stand for three heard words each, but the
             // counts may differ by eight at most.
             Row{"four free as twelve", "alpha bravo charlie delta", "a b c d e f g h i j k l", letters,
                 {true, 0, 4, 12}},
             Row{"five free as fifteen", "alpha bravo charlie delta echo", "a b c d e f g h i j k l m n o", letters,
                 {false, 0, 5, 15}},
         }) {
        const SpeechChunkCheck::Verdict verdict =
            SpeechChunkCheck::evaluate(row.expected, row.heard, "en", row.spellings);
        EXPECT_EQ(verdict.passed, row.verdict.passed) << row.name;
        // Checked apart from the verdict, since a chunk can fail at a rate of 0 and pass at a rate
        // of 1.
        EXPECT_DOUBLE_EQ(verdict.wordErrorRate, row.verdict.wordErrorRate) << row.name;
        EXPECT_EQ(verdict.expectedWords, row.verdict.expectedWords) << row.name;
        EXPECT_EQ(verdict.heardWords, row.verdict.heardWords) << row.name;
    }
}

}  // namespace SpeechChunkCheckTests
}  // namespace auren
