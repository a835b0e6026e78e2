/*
 * Checks which contextual phrases are planned as extra decoder words, and with what spelling and
 * pronunciation. The tests pass plan a lookup that matches exact text only, so any lower-casing
 * needed to find a word has to come from plan itself.
 */
#include "AurenSpeech/Pocketsphinx/ContextualWords.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace auren {
namespace ContextualWordsTests {

TEST(ContextualWords, OnlyWhatTheDictionarySpellsBecomesAWord) {
    const std::map<std::string, std::string> dictionary{
        {"meeting", "M IY T IH NG"}, {"recorder", "R IH K AO R D ER"}, {"hello", "HH AH L OW"}, {"paris", "P EH R IH S"}};
    auto lookup = [&](const std::string& word) -> std::optional<std::string> {
        const auto found = dictionary.find(word);
        if (found == dictionary.end()) return std::nullopt;
        return found->second;
    };
    // Eight phrases give two words. Runs of blanks collapse, so the last phrase repeats the first;
    // "hello" is already in the dictionary; "Murmel" has no pronunciation and takes its whole
    // phrase with it; blank phrases vanish.
    const auto planned = ContextualWords::plan(
        {"meeting  recorder", " Paris ", "hello", "Murmel", "hello Murmel", "", "   ", "meeting recorder"}, lookup);
    ASSERT_EQ(planned.size(), 2u);
    // The parts are joined by an underscore in the word and by a space in the pronunciation.
    EXPECT_EQ(planned[0], (ContextualWord{"meeting_recorder", "M IY T IH NG R IH K AO R D ER", "meeting recorder"}));
    EXPECT_EQ(planned[1], (ContextualWord{"Paris", "P EH R IH S", "Paris"}));
}

TEST(ContextualWords, OnlyWordsTheDecoderTakesArePlanned) {
    // The dictionary's own spellings: lower case, alternative pronunciations
    // marked "(2)", silences and fillers, and a phrase it already holds.
    const std::map<std::string, std::string> dictionary{
        {"alice", "AE L AH S"}, {"alice(2)", "AE L IH S"}, {"<sil>", "SIL"},           {"[noise]", "+NSN+"},
        {"new", "N UW"},        {"york", "Y AO R K"},      {"new_york", "N UW Y AO R K"}, {"o'brien", "OW B R AY IH N"},
        {"zo\u00EB", "Z OW IY"}, {"++um++", "+UM+"}};
    auto lookup = [&](const std::string& word) -> std::optional<std::string> {
        const auto found = dictionary.find(word);
        if (found == dictionary.end()) return std::nullopt;
        return found->second;
    };
    // Capitals make a new word: "Alice" borrows the sounds of "alice", which itself needs no
    // entry. One marker or filler drops the whole phrase, as in "<SIL> Alice". A no-break space
    // does not separate words, so the last case is not planned as Alice_York.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Alice", {"Alice"}},
        {"ALICE", {"ALICE"}},
        {"alice", {}},  // held as written
        {"Alice(2)", {}},
        {"alice(2)", {}},
        {"<SIL> Alice", {}},
        {"Alice <sil>", {}},
        {"[NOISE]", {}},
        {"++UM++ Alice", {}},
        {"new york", {}},  // held as written
        {"New York", {"New_York"}},
        {"O'Brien", {"O'Brien"}},
        {"Zo\u00EB", {"Zo\u00EB"}},
        {"Alice\u00A0York", {}},
    };
    for (const auto& [contextual, words] : cases) {
        std::vector<std::string> planned;
        // Each phrase is planned by itself, so "Alice" and "ALICE" cannot affect each other as
        // duplicates.
        for (const auto& word : ContextualWords::plan({contextual}, lookup)) planned.push_back(word.word);
        EXPECT_EQ(planned, words) << contextual;
    }
}

}  // namespace ContextualWordsTests
}  // namespace auren
