/*
 * Covers the path from dictated text to a code token: splitting text into items, joining a run of
 * items into one token, and judging whether the symbols and the finished token look like code.
 * Splitting is checked through a compact string form of each item, built by describe and itemsOf,
 * so that a failure prints readable output. The token and path tests build their items by hand and
 * do not depend on the splitter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Language/SpokenCodeItem.hpp"

namespace auren {
namespace SpokenCodeItemTests {

using SpokenCode::Item;
using Kind = Item::Kind;

// "symbol:/" "word:users" "letters:abc" "other"; "|" marks an item that ends a
// clause, "^" one that starts a sentence, and "@text" the text its range covers
// when that differs from the value.
std::string describe(const Item& item, std::string_view text) {
    // Indexed by the numeric value of Item::Kind, so the order here must follow the enum: symbol,
    // word, letters, other.
    static const char* names[] = {"symbol:", "word:", "letters:", "other"};
    std::string result = std::string(item.startsSentence ? "^" : "") + names[static_cast<int>(item.kind)] + item.value;
    // The range counts bytes in the full text, so describe needs the text that was split, not a
    // slice of it.
    const std::string covered(text.substr(item.range.location.value, item.range.length));
    // An item of kind other has an empty value, so its covered text shows up here, as in
    // "other@--verbose". For "..." the range is empty as well and nothing is added.
    if (covered != item.value) result += "@" + covered;
    if (item.endsClause) result += "|";
    return result;
}

std::vector<std::string> itemsOf(std::string_view text, UTF8Range region, SpokenCode::Language language = "en") {
    std::vector<std::string> result;
    for (const auto& item : SpokenCode::items(text, region, language)) result.push_back(describe(item, text));
    return result;
}

// Takes the whole text as the region, so nothing lies outside it to influence the first or last
// item.
std::vector<std::string> itemsOf(std::string_view text, SpokenCode::Language language = "en") {
    return itemsOf(text, UTF8Range{UTF8Offset{0}, text.size()}, language);
}

using Items = std::vector<std::string>;

// Closing punctuation stays out of an item's range and shows only as a clause end: "Bob." gives
// "word:Bob|". A comma also breaks a two-word symbol, so "forward, slash" is a word and then a
// symbol. Dots, hyphens and underscores inside a word do not split it.
TEST(SpokenCodeItem, WordsSymbolsAndOthers) {
    struct Case {
        const char* text;
        SpokenCode::Language language;
        Items items;
    };
    const Case cases[] = {
        {"", "en", {}},
        {" \n\t ", "en", {}},
        {"Slash users slash Bob.", "en", {"^symbol:/@Slash", "word:users", "symbol:/@slash", "word:Bob|"}},
        {"forward slash", "en", {"^symbol:/@forward slash"}},
        {"forward, slash", "en", {"^word:forward|", "symbol:/@slash"}},
        {"tiret bas", "fr", {"^symbol:_@tiret bas"}},
        {"tiret bas", "en", {"^word:tiret", "word:bas"}},
        {"main period swift", "en", {"^word:main", "word:period", "word:swift"}},  // weak words stay words
        {"word\nnext", "en", {"^word:word|", "word:next"}},
        {"... go", "en", {"^other|", "^word:go"}},
        {"--verbose $HOME (foo) e-mail, main.swift x86_64", "en",
         {"^other@--verbose|", "other@$HOME|", "other@(foo)|", "word:e-mail|", "word:main.swift", "word:x86_64"}},
        {"U.S. Army", "en", {"^letters:us@U.S|", "^word:Army"}},
        {"U.S. A. B.", "en", {"^letters:usab@U.S. A. B|"}},
        {"Go to the U.S.", "en", {"^word:Go", "word:to", "word:the", "letters:us@U.S|"}},
    };
    for (const auto& c : cases) EXPECT_EQ(itemsOf(c.text, c.language), c.items) << c.text;
}

// Text before the region decides whether the first item starts a sentence. In "Hello.  slash tmp"
// the region begins at byte 8, after a full stop, so "slash" is marked; after the comma of "Hello,
// slash tmp" it is not. Nothing but white space in front also counts as a sentence start.
TEST(SpokenCodeItem, RegionsKeepTheirPlaceInTheText) {
    const std::string hello = "Hello.  slash tmp";
    EXPECT_EQ(itemsOf(hello, UTF8Range{UTF8Offset{8}, 9}), (Items{"^symbol:/@slash", "word:tmp"}));
    const std::string comma = "Hello, slash tmp";
    EXPECT_EQ(itemsOf(comma, UTF8Range{UTF8Offset{7}, 9}), (Items{"symbol:/@slash", "word:tmp"}));
    const std::string blank = " \n  slash";
    EXPECT_EQ(itemsOf(blank, UTF8Range{UTF8Offset{4}, 5}), (Items{"^symbol:/@slash"}));
    // An initialism keeps its full stop at the end of a region the text goes on after.
    const std::string us = "the U.S. and more";
    EXPECT_EQ(itemsOf(us, UTF8Range{UTF8Offset{4}, 4}), (Items{"letters:us@U.S."}));
}

// A lone "I", "A" or "jay" stays a word, and it takes a neighbouring letter to merge them. Spoken
// letter names join in English but not in French, and "jay see" stays two words. A comma keeps B
// and C apart, though both still become letters.
TEST(SpokenCodeItem, SpelledLettersMerge) {
    struct Case {
        const char* text;
        SpokenCode::Language language;
        Items items;
    };
    const Case cases[] = {
        {"A B C", "en", {"^letters:abc@A B C"}},
        {"I", "en", {"^word:I"}},
        {"A", "en", {"^word:A"}},
        {"jay", "en", {"^word:jay"}},
        {"jay kay", "en", {"^letters:jk@jay kay"}},
        {"jay see", "en", {"^word:jay", "word:see"}},
        {"B, C", "en", {"^letters:b@B|", "letters:c@C"}},
        {"AB", "en", {"^word:AB"}},
        {"A.B.C.", "en", {"^letters:abc@A.B.C|"}},
        {"A B", "fr", {"^letters:ab@A B"}},
        {"jay kay", "fr", {"^word:jay", "word:kay"}},
        {"J. S. O. N.", "en", {"^letters:json@J. S. O. N|"}},
    };
    for (const auto& c : cases) EXPECT_EQ(itemsOf(c.text, c.language), c.items) << c.text;
}

// These builders leave the range empty, since the tests that use them look at kinds and values and
// pass no real text.
Item word(const char* text, bool startsSentence = false) { return {Kind::word, text, {}, false, startsSentence}; }
Item symbol(const char* text) { return {Kind::symbol, text, {}, false, false}; }
Item letters(const char* text) { return {Kind::letters, text, {}, false, false}; }

// Removing "one", "un" and "une" leaves them as number words without a digit, which lets the test
// show that such a word makes the whole token fail. The map is local, so the removal lasts for
// this call only.
std::optional<std::string> tokenOf(const std::vector<Item>& items, SpokenCode::Language language = "en") {
    std::unordered_map<std::string, std::string> digits = SpokenCode::digitWords();
    for (const char* word : {"one", "un", "une"}) digits.erase(word);
    return SpokenCode::token(items, "", language, digits);
}

// Spelled letters take their case from the words around them: "md" becomes "MD" after "JSON" but
// "js" stays lowercase after "config". A sentence-opening capital is undone for "Config", yet kept
// where other capitals follow, as in "README" and "McKinsey". An empty run gives an empty token,
// not nullopt.
TEST(SpokenCodeItem, TokensOfItemRuns) {
    EXPECT_EQ(tokenOf({}), "");
    EXPECT_EQ(tokenOf({word("JSON"), symbol("."), letters("md")}), "JSON.MD");
    EXPECT_EQ(tokenOf({word("config"), symbol("."), letters("js")}), "config.js");
    EXPECT_EQ(tokenOf({word("Config", true)}), "config");
    EXPECT_EQ(tokenOf({word("README", true)}), "README");
    EXPECT_EQ(tokenOf({word("McKinsey", true)}), "McKinsey");
    EXPECT_EQ(tokenOf({word("Config")}), "Config");
    EXPECT_EQ(tokenOf({word("zero")}), "0");
    EXPECT_EQ(tokenOf({word("one")}), std::nullopt);  // a number word not in the map
    EXPECT_EQ(tokenOf({word("twenty")}), std::nullopt);
    EXPECT_EQ(tokenOf({word("vingt")}, "fr"), std::nullopt);
    EXPECT_EQ(tokenOf({word("mp3")}), "mp3");
    EXPECT_EQ(tokenOf({word("Z\u00e9ro")}), "0");
    EXPECT_EQ(tokenOf({word("a"), Item{Kind::other, "", {}, true, false}}), std::nullopt);
}

// What a symbol may do depends on its place: "_" can join two words but not lead, while "~" inside
// a run is refused. A trailing symbol or a run without words fails, yet an empty run passes.
TEST(SpokenCodeItem, PathShapedSymbols) {
    struct Case {
        std::vector<Item> items;
        bool path;
        const char* why;
    };
    const Case cases[] = {
        {{symbol("/"), word("usr"), symbol("/"), word("bin")}, true, "slash usr slash bin"},
        {{word("usr"), symbol("/")}, false, "ends with a symbol"},
        {{symbol("."), symbol("/"), word("run")}, true, "./ leads"},
        {{word("home"), symbol("~"), word("bar")}, false, "~ only leads"},
        {{symbol("/"), symbol("/"), word("tmp")}, false, "// in neither set"},
        {{symbol("_"), word("x")}, false, "_ does not lead"},
        {{word("a"), symbol("_"), word("b")}, true, "_ inside"},
        {{word("star"), symbol("."), word("txt")}, true, "weak words are words"},
        {{symbol("/")}, false, "only symbols"},
        {{}, true, "empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenCode::hasPathSymbols(c.items), c.path) << c.why;
}

// A token needs a symbol inside it and something other than function words or bare numbers around
// it, so "the/a" and "42/7" fail. An at sign must have text on both sides, and a space rules the
// token out.
TEST(SpokenCodeItem, IsCode) {
    struct Case {
        const char* token;
        bool code;
    };
    const Case cases[] = {
        {"src/main.swift", true}, {"the/a", false},   {"@name", false}, {"name@host", true}, {"name@", false},
        {"readme", false},        {"./", false},      {"a.b@c", true},  {"a@@b", false},     {"my file.txt", false},
        {"42/7", false},          {"x86_64", true},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenCode::isCode(c.token, "en"), c.code) << c.token;
    EXPECT_FALSE(SpokenCode::isCode("ces/mes", "fr"));
    EXPECT_TRUE(SpokenCode::isCode("ces/mes", "en")) << "French stop words are prose only in French";
}

}  // namespace SpokenCodeItemTests
}  // namespace auren
