/*
 * Checks how a reply with code in backticks is aligned with the dictated text, so that each code
 * is paired with the words that said it. The reply's text outside the backticks has to match the
 * dictation, and what remains between the matches becomes a proposal. A callback judges each
 * candidate stretch, and its verdict travels with the proposal. The tests also cover the limit on
 * the number of codes, stopping a search early, and the matching step itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Language/SpokenCodeProposals.hpp"
#include "AurenCore/Language/SpokenCodeRules.hpp"

namespace auren {
namespace SpokenCodeProposalsTests {

using SpokenCode::Proposal;

// Each proposal as "<dictated words> -> <token>", with " (refused)" when the
// acceptance test failed.
std::optional<std::vector<std::string>> proposalsOf(std::string_view dictated, std::string_view reply) {
    // The lambda and the substr calls below both read this string, and the spans are byte ranges
    // into it.
    const std::string text(dictated);
    const auto found = SpokenCode::proposals(text, reply, [&](UTF8Range range, const std::string& token) {
        return SpokenCode::accepts(token, text, range, "en");
    });
    // A reply that cannot be aligned stays distinct from one that aligns but holds no code, which
    // gives an empty list.
    if (!found) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& proposal : *found) {
        result.push_back(text.substr(proposal.span.range.location.value, proposal.span.range.length) + " -> " +
                         proposal.span.token + (proposal.accepted ? "" : " (refused)"));
    }
    return result;
}

using Found = std::optional<std::vector<std::string>>;

// With "go `/tmp` now" the literals "go " and " now" pin both ends, so the code has to cover "to
// slash tmp". The callback refuses that stretch, but it is reported all the same because no other
// placement exists.
TEST(SpokenCodeProposals, RepliesThatFitTheDictatedText) {
    struct Case {
        const char* dictated;
        const char* reply;
        Found proposals;
        const char* why;
    };
    const Case cases[] = {
        {"go to slash tmp now", "go to `/tmp` now", Found{{"slash tmp -> /tmp"}}, "one code"},
        {"go to slash tmp now", "go to `/tmp` soon", std::nullopt, "a literal word changed"},
        {"go to slash tmp now", "go to `/tmp` now`", std::nullopt, "three backticks"},
        {"go to slash tmp now", "go to slash tmp now", Found{std::vector<std::string>{}}, "no codes"},
        {"go to slash tmp now", "go to slash tmp", std::nullopt, "the reply stops short"},
        {"go  to\tslash tmp now", "go to `/tmp`   now", Found{{"slash tmp -> /tmp"}}, "white space runs differ"},
        {"go to slash tmp now", "go `/tmp` now", Found{{"to slash tmp -> /tmp (refused)"}},
         "a stretch that fails the test is still proposed"},
        {"open slash tmp and dot env", "open `/tmp` and `.env`", Found{{"slash tmp -> /tmp", "dot env -> .env"}},
         "two codes"},
        {"gotoslash tmp", "goto`/tmp`", std::nullopt, "a code never starts inside a word"},
        {"slash tmp\nnow", "`/tmp now`", std::nullopt, "a code never spans a line break"},
        {"slash tmp now", "`/tmp` now", Found{{"slash tmp -> /tmp"}}, "a code at the very start"},
    };
    for (const auto& c : cases) EXPECT_EQ(proposalsOf(c.dictated, c.reply), c.proposals) << c.why;
}

// All 21 codes would align one by one, so it is their number alone that makes the result nullopt.
TEST(SpokenCodeProposals, MoreThanTwentyCodesAreRefused) {
    std::string dictated;
    std::string reply;
    for (int i = 0; i < 21; ++i) {
        dictated += "slash tmp ";
        reply += "`/tmp` ";
    }
    EXPECT_EQ(proposalsOf(dictated, reply), std::nullopt);
}

TEST(SpokenCodeProposals, TheSearchStopsWhenAsked) {
    // The one code can only end at the end of the text, 289 candidates on.
    std::string dictated = "word";
    for (int i = 1; i < 58; ++i) dictated += " word";
    const auto anything = [](UTF8Range, const std::string&) { return true; };
    const auto placed = SpokenCode::proposals(dictated, "`x`", anything);
    ASSERT_TRUE(placed.has_value());
    ASSERT_EQ(placed->size(), 1u);
    EXPECT_EQ(placed->front().span.range, (UTF8Range{UTF8Offset{0}, dictated.size()}));

    // The same search has just succeeded without a token, so nullopt here can only come from the
    // stop request, which is made before the call to keep the outcome independent of timing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(SpokenCode::proposals(dictated, "`x`", anything, stop.get_token()), std::nullopt);
}

// The result is the position just after the match, counted in the second argument. For "b " from 1
// in "ab\n\n c", the b sits at 1 and the white space fills 2 to 4, which gives 5. An empty literal
// matches even at the very end and returns the start position.
TEST(SpokenCodeProposals, ConsumeMatchesWhiteSpaceRuns) {
    EXPECT_EQ(SpokenCode::consume("a  b", "a\tb!", 0), 3u);
    EXPECT_EQ(SpokenCode::consume("a  b", "ab", 0), std::nullopt);
    EXPECT_EQ(SpokenCode::consume("abc", "ab", 0), std::nullopt) << "the text ends first";
    EXPECT_EQ(SpokenCode::consume("b ", "ab\n\n c", 1), 5u) << "line breaks are white space";
    EXPECT_EQ(SpokenCode::consume("", "ab", 2), 2u);
    EXPECT_EQ(SpokenCode::consume("\u00e9", "e\u0301", 0), std::nullopt) << "characters compare exactly";
}

}  // namespace SpokenCodeProposalsTests
}  // namespace auren
