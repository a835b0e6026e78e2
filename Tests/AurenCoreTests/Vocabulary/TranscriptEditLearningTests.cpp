/*
 * Checks what is learned when a user edits a transcript: correction rules from heard to meant, new
 * terms for the word list, and heard-as spellings. A word test passed in by the caller says which
 * words are ordinary, and that decides whether an edit teaches anything and how much context a
 * rule needs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace TranscriptEditLearningTests {

using Rules = std::vector<Correction>;
using Text = std::optional<std::string>;

// The test owns its set and compares exactly, so "Apple" is unknown to a dictionary that holds
// "apple".
TranscriptEditLearning::WordTest dictionary(std::set<std::string> words) {
    return [words = std::move(words)](const std::string& word) { return words.contains(word); };
}

TEST(TranscriptEditLearning, CorrectionsFromOneEdit) {
    struct Case {
        const char* name;
        std::string heard, meant;
        // before and after are the neighbouring texts as shown; heardBefore and heardAfter are the
        // same places as they were heard.
        Text before, after, heardBefore, heardAfter;
        std::set<std::string> dictionary;
        Rules expected;
    };
    for (const auto& c : std::vector<Case>{
             {"equal after collapsing", "new  york", "new york", {}, {}, {}, {}, {}, {}},
             {"only a comma added", "hello", "hello,", {}, {}, {}, {}, {}, {}},
             {"capitalising a dictionary word", "apple", "Apple", {}, {}, {}, {}, {"apple"}, {}},
             // Learning gets "kubernetes," and "Kubernetes,"; the comma is no change.
             {"capitalising an unknown word", "kubernetes,", "Kubernetes", {}, {}, {}, {}, {},
              {{"kubernetes", "Kubernetes"}}},
             {"capitalising an unknown word before a comma", "kubernetes,", "Kubernetes", {}, "and", {}, {}, {},
              {{"kubernetes", "Kubernetes"}}},
             {"lower-casing teaches nothing", "Apple", "apple", {}, {}, {}, {}, {}, {}},
             {"no context: the words alone", "their", "there", {}, {}, {}, {}, {}, {{"their", "there"}}},
             {"context gives a dictionary word its neighbour", "their", "there", "I saw", "house", {}, {}, {"their"},
              {{"their house", "there house"}}},
             {"heard context replaces the shown one", "their", "there", "Saw", {}, "saw", {}, {"their"},
              {{"saw their", "Saw there"}}},
             {"shown context when none was heard", "their", "there", "Saw", {}, {}, {}, {"their"},
              {{"Saw their", "Saw there"}}},
         }) {
        EXPECT_EQ(TranscriptEditLearning::corrections(c.heard, c.meant, c.before, c.after, c.heardBefore, c.heardAfter,
                                                      dictionary(c.dictionary)),
                  c.expected)
            << c.name;
    }
}

TEST(TranscriptEditLearning, Terms) {
    const auto known = dictionary({"march", "the", "apple", "iphone", "meeting"});
    struct Case {
        const char* name;
        std::string heard, meant;
        std::optional<std::string> term;
    };
    // An inner capital is enough, even though "iphone" is known. "March" counts because it was
    // heard in lower case; in "The March" only the stop word changed. A known lower-case word such
    // as "meeting" teaches nothing.
    for (const auto& c : std::vector<Case>{
             {"five words never", "a b c d e", "Alpha Beta Gamma Delta Epsilon", std::nullopt},
             {"punctuation only never", "x", "?!", std::nullopt},
             {"inner capital", "i phone", "iPhone", "iPhone"},
             {"capitalised content word heard in lower case", "march", "March", "March"},
             {"stop word and already capitalised", "the March", "The March", std::nullopt},
             {"unknown word", "cube nettis", "Kubernetes", "Kubernetes"},
             {"quotes stripped", "x", "\u201CKubernetes.\u201D", "Kubernetes"},
             {"known lower-case words", "meating", "meeting", std::nullopt},
         }) {
        EXPECT_EQ(TranscriptEditLearning::term(c.heard, c.meant, known), c.term) << c.name;
    }
}

// Marks at the end are stripped from the heard text. Seven words are too many, and text that
// differs from the term only in case is no separate spelling.
TEST(TranscriptEditLearning, HeardAs) {
    EXPECT_EQ(TranscriptEditLearning::heardAs("cube nettis,", "Kubernetes"), "cube nettis");
    EXPECT_EQ(TranscriptEditLearning::heardAs("a b c d e f g", "Kubernetes"), std::nullopt);
    EXPECT_EQ(TranscriptEditLearning::heardAs("KUBERNETES ", "Kubernetes"), std::nullopt);
}

TEST(TranscriptEditLearning, EditKeysAndPunctuationOrCase) {
    // The key is lower-cased, stripped of punctuation and collapsed, so the lone "--" disappears.
    EXPECT_EQ(TranscriptEditLearning::key("Hello,  World! --"), "hello world");
    EXPECT_TRUE(TranscriptEditLearning::changesOnlyPunctuationOrCase("hello world", "Hello, world."));
    // Neither text has a word left without its punctuation, so the two count as the same.
    EXPECT_TRUE(TranscriptEditLearning::changesOnlyPunctuationOrCase("...", "!"));
    EXPECT_FALSE(TranscriptEditLearning::changesOnlyPunctuationOrCase("hello world", "hello word"));
}

}  // namespace TranscriptEditLearningTests
}  // namespace auren
