/*
 * Checks how text decoded earlier is carried into the next decode as a prompt. The functions form
 * a chain: carries decides whether a decode is good enough to pass on, prompt joins its tokens to
 * the vocabulary within a limit, and history takes the vocabulary off again. timestampToken stands
 * apart and turns seconds into a token number. They are called with plain numbers, so no model is
 * needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "AurenWhisper/WhisperPreviousText.hpp"

namespace auren {
namespace WhisperPreviousTextTests {

// `count` tokens cycling through `distinct` values.
std::vector<std::int32_t> cycling(std::size_t count, std::int32_t distinct) {
    std::vector<std::int32_t> tokens;
    // Values start at 100: five tokens of two values are 100, 101, 100, 101, 100. The remainder is
    // taken before 100 is added, and distinct must not be 0 because it is the divisor.
    for (std::size_t index = 0; index < count; ++index) tokens.push_back(100 + static_cast<std::int32_t>(index) % distinct);
    return tokens;
}

// Two tests have to pass: the mean of the words' natural logarithms against -1, and the variety of
// the last tokens. For 0.5 and 0.28 the mean is (-0.693 - 1.273) / 2 = -0.983, which carries; for
// 0.5 and 0.26 it is -1.020, which does not. A probability of 0 has a logarithm of minus infinity,
// so one such word sinks the whole decode. Without words or without tokens there is nothing to
// judge and nothing carries.
TEST(WhisperPreviousText, OnlyADecodeOfLikelyWordsThatDoNotRepeatCarries) {
    struct Case {
        const char* name;
        std::vector<double> probabilities;
        std::vector<std::int32_t> tokens;
        bool carries;
    };
    // Comparisons with this value are false, so a check written as "below the limit, refuse" would
    // let it through; the case demands a refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"likely words", {0.9, 0.8, 0.95}, cycling(12, 12), true},
        {"no words", {}, cycling(12, 12), false},
        {"no tokens", {0.9}, {}, false},
        {"a mean log probability just above -1", {0.5, 0.28}, cycling(12, 12), true},
        {"a mean log probability just below -1", {0.5, 0.26}, cycling(12, 12), false},
        {"unlikely words", {0.3, 0.4, 0.2}, cycling(12, 12), false},
        {"one word of probability 0", {0.9, 0.0}, cycling(12, 12), false},
        {"a probability that is not a number", {0.9, nan}, cycling(12, 12), false},
        // The last 32 of tokens cycling through twelve values have an
        // entropy of 2.47 nats; through eleven, 2.39.
        {"32 tokens of two values are too few to judge", {0.9}, cycling(32, 2), true},
        {"the last 32 of tokens of twelve values", {0.9}, cycling(96, 12), true},
        {"the last 32 of tokens of eleven values", {0.9}, cycling(99, 11), false},
        {"varied text that ends in a phrase said over and over", {0.9}, [] {
             // The 40 repeated tokens fill the last 32 places with four values, eight times each,
             // an entropy of 1.39 nats. Taken over all 104 tokens it would be about 3.6 and hide
             // the repetition, which is why only the end counts.
             std::vector<std::int32_t> tokens = cycling(64, 64);
             const std::vector<std::int32_t> phrase = cycling(40, 4);
             tokens.insert(tokens.end(), phrase.begin(), phrase.end());
             return tokens;
         }(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhisperPreviousText::carries(c.probabilities, c.tokens), c.carries) << c.name;
}

// The vocabulary keeps its place at the front and the text gives way, losing its oldest tokens
// first. No prompt at all is made when there is no text or when the vocabulary leaves no room for
// any.
TEST(WhisperPreviousText, ThePromptKeepsTheVocabularyAndTheLastTokensThatFit) {
    const std::vector<std::int32_t> text = cycling(300, 300);
    struct Case {
        const char* name;
        std::optional<std::vector<std::int32_t>> vocabulary;
        std::vector<std::int32_t> text;
        std::optional<std::vector<std::int32_t>> prompt;
    };
    // Tokens 77 to 299 of the text, the values 177 to 399. After a vocabulary of three, only 220
    // places are left and the text starts at value 180.
    const std::vector<std::int32_t> tail(text.end() - 223, text.end());
    std::vector<std::int32_t> afterVocabulary = {1, 2, 3};
    afterVocabulary.insert(afterVocabulary.end(), text.end() - 220, text.end());
    const std::vector<Case> cases = {
        {"short text, no vocabulary", std::nullopt, {7, 8}, std::vector<std::int32_t>{7, 8}},
        {"short text after the vocabulary", std::vector<std::int32_t>{1, 2}, {7, 8}, std::vector<std::int32_t>{1, 2, 7, 8}},
        {"long text: its last 223 tokens", std::nullopt, text, tail},
        {"long text after the vocabulary: its last 220", std::vector<std::int32_t>{1, 2, 3}, text, afterVocabulary},
        {"no text", std::vector<std::int32_t>{1, 2}, {}, std::nullopt},
        {"a vocabulary that fills the prompt", cycling(223, 223), {7, 8}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<std::int32_t>> prompt = WhisperPreviousText::prompt(c.vocabulary, c.text);
        EXPECT_EQ(prompt, c.prompt) << c.name;
        // Compares with the declared limit as well, so the numbers written out above and the
        // constant cannot drift apart unnoticed.
        if (prompt) EXPECT_LE(prompt->size(), WhisperPreviousText::promptTokenLimit) << c.name;
    }
}

// The reverse of prompt: the vocabulary is taken off only when the prompt begins with it.
// Otherwise the whole prompt counts as history, as {7, 8} does with the vocabulary {1, 2}.
TEST(WhisperPreviousText, TheHistoryIsWhatFollowsTheVocabularyInThePromptBefore) {
    using Tokens = std::optional<std::vector<std::int32_t>>;
    struct Case {
        const char* name;
        Tokens prompt;
        Tokens vocabulary;
        std::vector<std::int32_t> history;
    };
    for (const Case& c : {Case{"no prompt", std::nullopt, Tokens({1, 2}), {}},
                          Case{"the vocabulary alone", Tokens({1, 2}), Tokens({1, 2}), {}},
                          Case{"text after the vocabulary", Tokens({1, 2, 7, 8}), Tokens({1, 2}), {7, 8}},
                          Case{"text without a vocabulary", Tokens({7, 8}), std::nullopt, {7, 8}},
                          Case{"a prompt that does not begin with the vocabulary", Tokens({7, 8}), Tokens({1, 2}), {7, 8}}})
        EXPECT_EQ(WhisperPreviousText::history(c.prompt, c.vocabulary), c.history) << c.name;
}

// The token is the first timestamp token plus the time in steps of 0.02 s, rounded to the nearest:
// 0.509 s is 25.45 steps and gives 25, 0.511 s is 25.55 and gives 26. Times are held between 0 and
// 30 s, so the last token is 50364 + 1500. A time that is not a number gives the first token;
// converting it to an integer unchecked would be undefined.
TEST(WhisperPreviousText, TimesAreTimestampTokensOf20MillisecondsWithinTheWindow) {
    struct Case {
        float seconds;
        std::int32_t token;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0.0F, 50364}, Case{0.5F, 50389}, Case{0.509F, 50389}, Case{0.511F, 50390},
                          Case{30.0F, 51864}, Case{31.5F, 51864}, Case{-1.0F, 50364}, Case{nan, 50364}})
        EXPECT_EQ(WhisperPreviousText::timestampToken(50364, c.seconds), c.token) << c.seconds;
}

}  // namespace WhisperPreviousTextTests
}  // namespace auren
