#include "AurenSpeech/Pocketsphinx/ContextualWords.hpp"

#include <gtest/gtest.h>

#include <map>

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
    const auto planned = ContextualWords::plan(
        {"meeting  recorder", " Paris ", "hello", "Murmel", "hello Murmel", "", "   ", "meeting recorder"}, lookup);
    ASSERT_EQ(planned.size(), 2u);
    EXPECT_EQ(planned[0], (ContextualWord{"meeting_recorder", "M IY T IH NG R IH K AO R D ER", "meeting recorder"}));
    EXPECT_EQ(planned[1], (ContextualWord{"Paris", "P EH R IH S", "Paris"}));
}

}  // namespace ContextualWordsTests
}  // namespace auren
