/*
 * Runs short sentences through fallback, repair, accepts and render to pin how spoken symbol words
 * become code tokens. One helper turns the spans fallback finds into readable strings; the other
 * turns a phrase into the byte range that repair, accepts and Span work with. A range only has
 * meaning for the text it was made from, so each test holds one text and passes that same text
 * along with its ranges. Together the cases set the strict scan of a whole sentence against the
 * looser reading of one chosen stretch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Language/SpokenCodeRules.hpp"

namespace auren {
namespace SpokenCodeRulesTests {

using SpokenCode::Span;

// Each span as "<the words it covers> -> <token>".
std::vector<std::string> spansOf(std::string_view text, SpokenCode::Language language = "en") {
    std::vector<std::string> result;
    for (const auto& span : SpokenCode::fallback(text, language)) {
        // The words are cut out of the text by the span's own offset and length, so a span one
        // space too wide fails the comparison even when its token is right.
        result.push_back(std::string(text.substr(span.range.location.value, span.range.length)) + " -> " + span.token);
    }
    return result;
}

using Spans = std::vector<std::string>;

UTF8Range rangeOf(std::string_view text, std::string_view part) {
    // The first occurrence counts: "slash tmp" in "open slash tmp and dot env" gives offset 5 and
    // length 9. The part has to occur in the text, because a failed find would put npos in the
    // offset.
    return UTF8Range{UTF8Offset{text.find(part)}, part.size()};
}

TEST(SpokenCodeRules, FallbackFindsSpokenCode) {
    struct Case {
        const char* text;
        SpokenCode::Language language;
        Spans spans;
    };
    // Punctuation parts stretches: with the comma "slash usr slash bin, slash var slash log" gives
    // two spans. An empty list means the sentence must be left as it is.
    const Case cases[] = {
        {"open dot slash scripts slash run dot S. H. now", "en",
         {"dot slash scripts slash run dot S. H. -> ./scripts/run.sh"}},
        {"use dash dash verbose", "en", {"dash dash verbose -> --verbose"}},
        {"slash tmp slash log dot txt", "en", {"slash tmp slash log dot txt -> /tmp/log.txt"}},
        {"the file dot txt", "en", {}},
        {"slash tmp", "en", {}},  // one symbol character is too few
        {"user underscore first underscore name", "en", {"user underscore first underscore name -> user_first_name"}},
        {"a dash b", "en", {}},
        {"slash usr slash bin, slash var slash log", "en",
         {"slash usr slash bin -> /usr/bin", "slash var slash log -> /var/log"}},
        {"slash usr slash bin tmp slash var", "en", {}},  // two code-like segments that only met
        {"slash tmp slash two", "en", {"slash tmp slash two -> /tmp/2"}},
        {"slash tmp slash one", "en", {}},  // "one" is a number word, never a digit
        {"Run it with dash dash verbose and check the log.", "en", {"dash dash verbose -> --verbose"}},
        {"I ran the script dot slash scripts slash restart dash app dot S. H. yesterday.", "en",
         {"dot slash scripts slash restart dash app dot S. H. -> ./scripts/restart-app.sh"}},
        {"Execute slash Q. C. now", "en", {}},  // a leading word before "/" is left to the model
        {"We need to slash the budget and dot the i's.", "en", {}},
        {"tiret tiret verbose", "fr", {"tiret tiret verbose -> --verbose"}},
        {"", "en", {}},
    };
    // The whole list is compared, so a surplus span fails a case just as a missing one does.
    for (const auto& c : cases) EXPECT_EQ(spansOf(c.text, c.language), c.spans) << c.text;
}

TEST(SpokenCodeRules, RepairGivesTheRuleTokenOfExactlyOneStretch) {
    const std::string text = "go to slash tmp slash log, then dot slash run dash app now";
    struct Case {
        std::string_view part;
        std::optional<std::string> token;
    };
    // A stretch may be cut from a longer one: "slash tmp" is the start of "slash tmp slash log"
    // and still gives its own token. The range must fit the words exactly, without a space at
    // either end.
    const Case cases[] = {
        {"slash tmp slash log", "/tmp/log"},
        {"dot slash run dash app", "./run-app"},
        {"slash tmp", "/tmp"},               // no minimum of symbol characters here
        {" slash tmp", std::nullopt},        // a space at the start
        {"slash tmp ", std::nullopt},        // a space at the end
        {"slash tmp slash", std::nullopt},   // ends with a symbol word
        {"slash log, then", std::nullopt},   // holds a comma
        {"to slash tmp", std::nullopt},      // a function word first
        {"app now", std::nullopt},           // two words meet
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokenCode::repair(rangeOf(text, c.part), text, "en"), c.token) << c.part;
    }
}

TEST(SpokenCodeRules, AcceptsNeedsCodeSaidWithAStrongWord) {
    const std::string text = "main dot swift and main period swift";
    // Both stretches are spoken forms of the same token, so only the symbol word decides: "dot" is
    // strong enough, "period" is not. The third check keeps the good stretch and takes the symbol
    // out of the token instead.
    EXPECT_TRUE(SpokenCode::accepts("main.swift", text, rangeOf(text, "main dot swift"), "en"));
    EXPECT_FALSE(SpokenCode::accepts("main.swift", text, rangeOf(text, "main period swift"), "en"));
    EXPECT_FALSE(SpokenCode::accepts("mainswift", text, rangeOf(text, "main dot swift"), "en")) << "not code";
}

TEST(SpokenCodeRules, RenderWritesSpansInTextOrder) {
    const std::string text = "open slash tmp and dot env";
    const Span tmp{rangeOf(text, "slash tmp"), "/tmp"};
    const Span env{rangeOf(text, "dot env"), ".env"};
    EXPECT_EQ(SpokenCode::render(text, {tmp, env}, false), "open /tmp and .env");
    // The spans are handed over in reverse here and still land in their places; the flag puts each
    // token between backticks.
    EXPECT_EQ(SpokenCode::render(text, {env, tmp}, true), "open `/tmp` and `.env`");
    // "tmp and" starts at byte 11, inside "slash tmp", which covers bytes 5 to 13. The later span
    // is dropped whole, so its "and" stays in the output as plain text.
    const Span overlapping{rangeOf(text, "tmp and"), "x"};
    EXPECT_EQ(SpokenCode::render(text, {overlapping, tmp}, false), "open /tmp and dot env") << "the first start wins";
    EXPECT_EQ(SpokenCode::render(text, {}, true), text);
}

}  // namespace SpokenCodeRulesTests
}  // namespace auren
