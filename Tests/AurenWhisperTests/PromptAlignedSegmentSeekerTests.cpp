/*
 * Checks separate steps on small hand-made inputs: counting prompt rows, shifting alignment
 * weights up by such a count, grouping timed tokens into words, joining punctuation to its
 * neighbours, and finding where sampling begins behind a prompt. Each test builds its own input
 * and calls the function directly, so no state passes between tests. Helpers build weights and
 * words whose values show where they came from, and the tables stream the case name into a
 * failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "AurenWhisper/PromptAlignedSegmentSeeker.hpp"
#include "AurenWhisper/PromptTimestampRulesFilter.hpp"

namespace auren {
namespace PromptAlignedSegmentSeekerTests {

namespace Seeker = PromptAlignedSegmentSeeker;

constexpr std::int32_t specialBegin = 50257;

// At most the last 111 tokens are looked at; ids below specialBegin count as text, and one row is
// added if there are some. In mixed, 10 and 11 count, giving 2 + 1 = 3. Without text the result is
// 0, not 1.
TEST(PromptAlignedSegmentSeeker, PromptRowsCountTheTextOfTheLastHalfContext) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::int32_t>> prompt;
        int rows;
    };
    std::vector<std::int32_t> longPrompt(300, 10);
    std::vector<std::int32_t> specialTail(150, 10);
    // The special tokens fill the window of 111 exactly; a count over the whole prompt would give
    // 151.
    specialTail.insert(specialTail.end(), 111, specialBegin + 1);
    std::vector<std::int32_t> mixed = {10, specialBegin, 11, specialBegin + 5};
    const std::vector<Case> cases = {
        {"no prompt", std::nullopt, 0},
        {"an empty prompt", std::vector<std::int32_t>{}, 0},
        {"300 text tokens: 111 counted plus one", longPrompt, 112},
        {"the last 111 tokens all special", specialTail, 0},
        {"special tokens among text are not counted", mixed, 3},
        {"the first special token itself is special", std::vector<std::int32_t>{specialBegin}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Seeker::promptRows(c.prompt, specialBegin), c.rows) << c.name;
}

// Strides count elements, not bytes. With stride 4, row 1 column 2 lies at index 6 and holds 102.
// Padding keeps -1, so copied padding can be told from zeroed padding.
AlignmentWeights floatWeights(std::size_t rows, std::size_t columns, std::size_t stride) {
    AlignmentWeights weights{{rows, columns}, {stride, 1}, AlignmentWeights::Type::float32, {}};
    std::vector<float> values(rows * stride, -1.0F);
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t column = 0; column < columns; ++column)
            values[row * stride + column] = static_cast<float>(row * 100 + column);
    weights.bytes.resize(values.size() * sizeof(float));
    std::memcpy(weights.bytes.data(), values.data(), weights.bytes.size());
    return weights;
}

// Takes columns as adjacent, whatever the second stride says. A column past the shape but below
// the row stride reads that row's padding.
float at(const AlignmentWeights& weights, std::size_t row, std::size_t column) {
    float value = 0;
    std::memcpy(&value, weights.bytes.data() + (row * weights.strides[0] + column) * sizeof(float), sizeof(float));
    return value;
}

TEST(PromptAlignedSegmentSeeker, ShiftedDropsThePromptRowsAndZeroFillsTheEnd) {
    // Rows 4 apart with 3 columns: the padding between rows is not copied.
    const AlignmentWeights weights = floatWeights(5, 3, 4);
    const AlignmentWeights moved = Seeker::shifted(weights, 2);
    EXPECT_EQ(moved.shape, weights.shape);
    EXPECT_EQ(moved.strides, weights.strides);
    // Must stop the test on failure, because at() reads by offset and would run past a shorter
    // buffer.
    ASSERT_EQ(moved.bytes.size(), weights.bytes.size());
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            EXPECT_EQ(at(moved, row, column), at(weights, row + 2, column)) << row << "," << column;
    for (std::size_t row = 3; row < 5; ++row)
        for (std::size_t column = 0; column < 3; ++column) EXPECT_EQ(at(moved, row, column), 0.0F);
    EXPECT_EQ(at(moved, 0, 3), 0.0F) << "padding is zero";

    // Dropping all five rows, or more than there are, leaves nothing to move: the shape stays and
    // the bytes, padding included, become zero.
    for (const int rows : {5, 9}) {
        const AlignmentWeights cleared = Seeker::shifted(weights, rows);
        EXPECT_EQ(cleared.shape, weights.shape);
        for (const std::byte b : cleared.bytes) ASSERT_EQ(b, std::byte{0}) << rows;
    }
}

// Each array breaks one condition of the shift: two dimensions, a column stride of 1, float32
// values. It must come back equal to its input, not fail.
TEST(PromptAlignedSegmentSeeker, ShiftedLeavesOtherArraysAlone) {
    AlignmentWeights threeD = floatWeights(2, 2, 2);
    threeD.shape = {1, 2, 2};
    threeD.strides = {4, 2, 1};
    AlignmentWeights columnStride = floatWeights(2, 2, 4);
    columnStride.strides = {4, 2};
    AlignmentWeights integers = floatWeights(3, 2, 2);
    integers.type = AlignmentWeights::Type::int32;
    for (const AlignmentWeights& weights : {threeD, columnStride, integers}) EXPECT_EQ(Seeker::shifted(weights, 1), weights);

    // Three rows of two floats need 24 bytes, so 8 cannot hold the shape; this throws instead of
    // returning the array unchanged.
    AlignmentWeights truncated = floatWeights(3, 2, 2);
    truncated.bytes.resize(8);
    EXPECT_THROW(Seeker::shifted(truncated, 1), std::invalid_argument);
}

WhisperTimedWord word(std::string text, float start, float end, std::int32_t token = 1, float probability = 0.5F) {
    return WhisperTimedWord{std::move(text), {token}, start, end, probability};
}

std::vector<std::string> texts(const std::vector<WhisperTimedWord>& words) {
    std::vector<std::string> result;
    for (const WhisperTimedWord& w : words) result.push_back(w.text);
    return result;
}

// An opening mark joins the next word unless that word starts with a space; a closing mark joins
// the word before unless that one ends with a space. A closing mark's own leading space is dropped
// in the join.
TEST(PromptAlignedSegmentSeeker, MergePunctuationsJoinsMarksToTheirWords) {
    struct Case {
        const char* name;
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    const std::vector<Case> cases = {
        {"brackets around words", {" (", "Hello", " world", ")"}, {" (Hello", " world)"}},
        {"an opening bracket before a spaced word stays", {" Hi", " (", " there"}, {" Hi", " (", " there"}},
        {"an unspaced hyphen joins the word before", {" well", "-", "known"}, {" well-", "known"}},
        {"a mark after a word ending with a space stays", {" end ", "."}, {" end ", "."}},
        {"trailing marks of both kinds", {" Yes", ",", " no", "\u3002", " \u201D"}, {" Yes,", " no\u3002\u201D"}},
        {"a leading mark needs a space or the first place", {" a", "\"", "b"}, {" a\"", "b"}},
        {"a two-character text is no mark", {" Hello", " ?!"}, {" Hello", " ?!"}},
        {"a first trailing mark has nothing to join", {".", " Then"}, {".", " Then"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<WhisperTimedWord> in;
        float t = 0;
        for (const std::string& text : c.in) {
            in.push_back(word(text, t, t + 1));
            t += 1;
        }
        EXPECT_EQ(texts(Seeker::mergePunctuations(in, Seeker::leadingPunctuation, Seeker::trailingPunctuation)), c.out)
            << c.name;
    }
}

// A merged word takes the tokens in order, the first start and the last end, but the probability
// of the word and not of its mark: 0.1 and 0.9 give 0.9.
TEST(PromptAlignedSegmentSeeker, MergedWordsKeepTokensTimesAndTheRightProbability) {
    const std::vector<WhisperTimedWord> in = {word(" (", 1.0F, 1.2F, 7, 0.1F), word("Hello", 1.1F, 1.5F, 8, 0.9F),
                                       word(" world", 1.6F, 2.0F, 9, 0.8F), word(")", 1.9F, 2.4F, 10, 0.2F)};
    const std::vector<WhisperTimedWord> out = Seeker::mergePunctuations(in, Seeker::leadingPunctuation, Seeker::trailingPunctuation);
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(out[0], (WhisperTimedWord{" (Hello", {7, 8}, 1.0F, 1.5F, 0.9F}));
    EXPECT_EQ(out[1], (WhisperTimedWord{" world)", {9, 10}, 1.6F, 2.4F, 0.8F}));
}

// A leading space opens a word and other text extends it, so the comma joins here without the
// punctuation merge. Ids from specialBegin up are left out.
TEST(PromptAlignedSegmentSeeker, WordsGroupTextTokensAtALeadingSpace) {
    const std::vector<Seeker::TimedToken> tokens = {
        {specialBegin + 3, "[_TT_0]", 0.0F, 0.0F, 1.0F}, {100, " Hel", 0.0F, 0.2F, 0.6F},
        {101, "lo", 0.2F, 0.4F, 0.8F},                   {102, ",", 0.4F, 0.45F, 0.9F},
        {103, " world", 0.5F, 0.9F, 0.5F},               {specialBegin, "[_EOT_]", 0.9F, 0.9F, 1.0F},
    };
    const std::vector<WhisperTimedWord> words = Seeker::words(tokens, specialBegin);
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(words[0].text, " Hello,");
    EXPECT_EQ(words[0].tokens, (std::vector<std::int32_t>{100, 101, 102}));
    EXPECT_FLOAT_EQ(words[0].start, 0.0F);
    EXPECT_FLOAT_EQ(words[0].end, 0.45F);
    EXPECT_NEAR(words[0].probability, (0.6F + 0.8F + 0.9F) / 3, 1e-6) << "the mean of its three tokens";
    EXPECT_EQ(words[1].text, " world");
    EXPECT_TRUE(Seeker::words({}, specialBegin).empty());
}

// The result is the task token's index plus 2: index 7 gives 9, which may equal the length, while
// index 3 of four tokens gives 5 and so none. At index 2 there is no prompt, hence no result.
TEST(PromptTimestampRulesFilter, SampleBeginFollowsAPromptedTaskToken) {
    constexpr std::int32_t transcribe = 50359;
    constexpr std::int32_t translate = 50358;
    struct Case {
        const char* name;
        std::vector<std::int32_t> tokens;
        std::optional<std::size_t> begin;
    };
    const std::vector<Case> cases = {
        {"task token at 2: no prompt", {50258, 50259, transcribe, 50363}, std::nullopt},
        {"task token at 7", {50361, 1, 2, 3, 4, 50258, 50259, transcribe, 50363}, 9},
        {"translate counts too; begin may be the length", {50361, 1, 50258, 50259, translate, 50363}, 6},
        {"begin past the sequence", {50361, 1, 50258, translate}, std::nullopt},
        {"no task token", {50361, 1, 2, 3, 4}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PromptTimestampRulesFilter::sampleBegin(c.tokens, transcribe, translate), c.begin) << c.name;
}

}  // namespace PromptAlignedSegmentSeekerTests
}  // namespace auren
