/*
 * Runs TextTidier against small functions that take the model's place, so each test decides what
 * the model answers, how late it answers or whether it throws. The first tests take the steps
 * singly: cutting text into pieces, cleaning a reply and judging it against the original. Later
 * ones send text through tidy(), which joins those steps, and check the joined text, the reason
 * noted on a part that kept its own words, the progress calls and the stop token.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/TextTidier.hpp"

namespace auren {
namespace TextTidierTests {

using nlohmann::json;

using namespace std::chrono_literals;
using Piece = TextTidier::Piece;
using Part = TextTidier::Part;

ModelFunction replying(std::string reply) {
    return [reply = std::move(reply)](const std::string&, const std::string&, std::stop_token) { return reply; };
}

// Fifty words with an extra word after every eighth one, `count` times.
std::string withInsertions(int count) {
    // The first extra follows word0, so five insertions make 55 words and six make 56. Two extras
    // never stand side by side, which keeps these texts apart from the case of several new words
    // in one block.
    std::string out;
    for (int i = 0; i < 50; ++i) {
        out += (i ? " " : "") + std::string("word") + std::to_string(i);
        if (i % 8 == 0 && i / 8 < count) out += " extra" + std::to_string(i);
    }
    return out;
}

std::string numbered(int count, const std::string& stem = "word") {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + stem + std::to_string(i);
    return out;
}

TEST(TextTidier, InstructionsAndPrompt) {
    EXPECT_EQ(TextTidier::instructions.size(), 973u);
    EXPECT_EQ(std::count(TextTidier::instructions.begin(), TextTidier::instructions.end(), '\n'), 8);
    EXPECT_EQ(TextTidier::prompt("a b"), "Text:\na b");
}

TEST(TextTidier, CuttingPieces) {
    struct Case {
        const char* name;
        std::string text;
        int maximumWords;
        std::vector<Piece> expected;
    };
    // The second string of a piece is the blank text cut out after it, so nothing inside the text
    // is lost when pieces are joined. With at most six words, a sentence end after word two is
    // passed over and the cut falls after "six", while one after word three ("A b c.") is taken.
    for (const auto& c : std::vector<Case>{
             {"blank", " \n\t", 6, {}},
             {"one piece", "  a b.\n", 6, {{"a b.", ""}}},
             {"no break in reach", "One two. Three four five six seven eight", 6,
              {{"One two. Three four five six", " "}, {"seven eight", ""}}},
             {"sentence end", "A b c. D e f g h", 6, {{"A b c.", " "}, {"D e f g h", ""}}},
             {"paragraph beats a later sentence end", "a b c\n\nd. e f g", 6,
              {{"a b c", "\n\n"}, {"d. e f g", ""}}},
             {"later of two paragraphs", "a b c\n\nd\n\ne f g", 6, {{"a b c\n\nd", "\n\n"}, {"e f g", ""}}},
             {"the first third never ends a piece", "a\n\nb c d e f g", 6, {{"a\n\nb c d e f", " "}, {"g", ""}}},
             {"zero words means one", "a b", 0, {{"a", " "}, {"b", ""}}},
         }) {
        EXPECT_EQ(TextTidier::pieces(c.text, c.maximumWords), c.expected) << c.name;
    }
}

TEST(TextTidier, CleaningReplies) {
    struct Case {
        std::string reply, original, expected;
    };
    // Only complete wrappers are removed: an unclosed think tag or a lone fence stays as text. The
    // "Text:" label goes unless the original holds it too, as it may then belong to the text.
    for (const auto& c : std::vector<Case>{
             {"<think>plan\nmore</think>\nHello.", "hello", "Hello."},
             {"<think>open", "x", "<think>open"},
             {"```markdown\nHello.\n```", "hello", "Hello."},
             {"```", "x", "```"},
             {"Text: Hello there.", "hello there", "Hello there."},
             {"Text: Hello there.", "read the text: hello there", "Text: Hello there."},
             {"* milk\n  \u2022 eggs\n*bold* word  \t", "x", "- milk\n  - eggs\n*bold* word"},
             {"a\r\nb", "x", "a\nb"},
         }) {
        EXPECT_EQ(TextTidier::cleanedReply(c.reply, c.original), c.expected) << c.reply;
    }
}

TEST(TextTidier, Guard) {
    const std::string twelve = numbered(12);
    EXPECT_EQ(TextTidier::verdict(twelve, numbered(3)), "the model left out too many words");
    EXPECT_EQ(TextTidier::verdict(twelve, numbered(4)), std::nullopt);
    const std::string fifty = numbered(50);
    // Five scattered extras on fifty words pass and six do not, yet four in one block are refused
    // although the total is only 54.
    EXPECT_EQ(TextTidier::verdict(fifty, withInsertions(5)), std::nullopt);
    EXPECT_EQ(TextTidier::verdict(fifty, withInsertions(6)), "the model added words that were not said");
    EXPECT_EQ(TextTidier::verdict(fifty, fifty + " a b c d"), "the model added words that were not said");
    EXPECT_EQ(TextTidier::verdict("one two three", "one two three four five"), std::nullopt);
    EXPECT_EQ(TextTidier::verdict("one two three", "one two three four five six"),
              "the model added words that were not said");
    EXPECT_EQ(TextTidier::verdict("one two", "three"), std::nullopt);
    EXPECT_EQ(TextTidier::verdict("one two", "..."), "the model gave no text");
    EXPECT_EQ(TextTidier::verdict("um so we we go", "so we go"), std::nullopt);
}

TEST(TextTidier, TidyingKeepsRefusedPartsAndBlankEdges) {
    std::vector<std::pair<int, int>> progress;
    const auto record = [&](int finished, int count) { progress.emplace_back(finished, count); };

    const TextTidier accepting(600, 10s, replying("Hello there.\nGeneral Kenobi."));
    const auto tidied = accepting.tidy(" \r\nhello there\r\ngeneral kenobi\n ", record);
    // The reply's bare newline comes back as \r\n, the break the input has between its lines, and
    // the blank edges return unchanged.
    EXPECT_EQ(tidied.text, " \r\nHello there.\r\nGeneral Kenobi.\n ");
    EXPECT_FALSE(tidied.nothingTidied());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));

    const TextTidier throwing(600, 10s, [](const std::string&, const std::string&, std::stop_token) -> std::string {
        throw std::runtime_error("no model");
    });
    const std::string input = "  one\r\ntwo  ";
    const auto kept = throwing.tidy(input, {});
    EXPECT_EQ(kept.text, input);
    EXPECT_TRUE(kept.nothingTidied());
    ASSERT_EQ(kept.parts.size(), 1u);
    EXPECT_EQ(kept.parts[0].kept, "the model gave no answer");

    progress.clear();
    const auto blank = accepting.tidy(" \n ", record);
    EXPECT_EQ(blank.text, " \n ");
    EXPECT_TRUE(blank.parts.empty());
    EXPECT_TRUE(blank.nothingTidied());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));

    // This function returns only after its token is stopped, so the test would hang if the end of
    // the 20 ms did not request a stop. The answer it then gives must not be used.
    const TextTidier late(600, 20ms, [](const std::string&, const std::string&, std::stop_token token) {
        while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
        return std::string("late");
    });
    EXPECT_EQ(late.tidy("a b", {}).parts.at(0).kept, "the model took too long");
    EXPECT_EQ(TextTidier(600, 10s, replying("```")).tidy("a b", {}).parts.at(0).kept, "the model gave no text");
}

TEST(TextTidier, CancellationThrowsBeforeTheNextPart) {
    std::stop_source stop;
    int calls = 0;
    // One word per part makes three parts of "a b c". substr(6) drops "Text:\n", so the function
    // echoes its part, and the stop it requests must be noticed before a second call.
    const TextTidier tidier(1, 10s, [&](const std::string&, const std::string& prompt, std::stop_token) {
        ++calls;
        stop.request_stop();
        return prompt.substr(6);
    });
    EXPECT_THROW(tidier.tidy("a b c", {}, stop.get_token()), CancellationError);
    EXPECT_EQ(calls, 1);
}

TEST(TextTidier, JSONForms) {
    const TextTidier::Result result = TextTidier::Result::joining(
        {Part{"a", "A", " ", std::nullopt}, Part{"b", "b", "", "the model took too long"}}, "", "\n");
    EXPECT_EQ(result.text, "A b\n");
    // Keys are written in alphabetical order, and `kept` is left out when a part has no reason.
    // Reading accepts a null `kept` as the same thing.
    EXPECT_EQ(AurenJSON::encode(result, false),
              R"({"parts":[{"original":"a","separator":" ","text":"A"},)"
              R"({"kept":"the model took too long","original":"b","separator":"","text":"b"}],"text":"A b\n"})");
    EXPECT_EQ(JSONReader(json::parse(AurenJSON::encode(result, false))).decode<TextTidier::Result>(), result);
    EXPECT_EQ(JSONReader(json::parse(R"({"original":"a","text":"b","separator":"","kept":null})")).decode<Part>(),
              (Part{"a", "b", "", std::nullopt}));
    EXPECT_EQ(AurenJSON::encode(Piece{"a", " "}, false), R"({"separator":" ","text":"a"})");
}

}  // namespace TextTidierTests
}  // namespace auren
