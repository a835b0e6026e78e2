/*
 * Checks the two sides of the exchange with the page: decodePayload, which turns the page's JSON
 * answer into a Payload, and the script text that is sent there. The decoding tests fix which keys
 * may be absent or null and how an error names the place it arose. The source tests search the
 * text for landmarks and compare their positions; no script is run.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Web/WebExtractionScript.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"

namespace auren {
namespace WebExtractionScriptTests {

using Payload = WebExtractionScript::Payload;
using RawBlock = WebExtractionScript::RawBlock;

TEST(WebExtractionScriptPayload, ReadsTheAnswerWithItsOptionalKeys) {
    // Unknown keys are ignored both at the top level and inside a block, and a null byline reads
    // the same as an absent one.
    const Payload found = WebExtractionScript::decodePayload(
        R"({"found":true,"url":"https://example.org/a","refresh":0.5,"title":"T","byline":null,)"
        R"("siteName":"Site","lang":"en","blocks":[{"level":2,"text":"H","extra":1},{"level":0,"text":"P"}],)"
        R"("unknown":{"nested":[1,2]}})");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.url, "https://example.org/a");
    EXPECT_EQ(found.refresh, 0.5);
    EXPECT_EQ(found.title, "T");
    EXPECT_EQ(found.byline, std::nullopt);
    EXPECT_EQ(found.siteName, "Site");
    EXPECT_EQ(found.lang, "en");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.blocks, (std::vector<RawBlock>{{2, "H"}, {0, "P"}}));

    const Payload missing = WebExtractionScript::decodePayload(R"({"found":false,"error":"TypeError: x","refresh":null})");
    // Fields not named in the expected value keep their defaults, so this also checks that the
    // null refresh and all other keys came out unset.
    EXPECT_EQ(missing, (Payload{.found = false, .error = "TypeError: x"}));
    EXPECT_EQ(WebExtractionScript::decodePayload(R"({"found":false,"refresh":5})").refresh, 5.0);
}

TEST(WebExtractionScriptPayload, RefusesAnswersWithoutRequiredKeys) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Paths count blocks from zero, so a second block without a level is reported as
    // blocks.1.level. A null in a required key counts as missing. For the level 1.5 only the path
    // is given, which leaves the rest of that message open.
    const std::vector<Case> cases = {
        {R"({"title":"T"})", "found: missing"},
        {R"({"found":null})", "found: missing"},
        {R"({"found":true,"blocks":[{"level":1,"text":"a"},{"text":"b"}]})", "blocks.1.level: missing"},
        {R"({"found":true,"blocks":[{"level":1}]})", "blocks.0.text: missing"},
        {R"({"found":true,"blocks":[{"level":1.5,"text":"a"}]})", "blocks.0.level"},
    };
    for (const Case& c : cases) {
        try {
            WebExtractionScript::decodePayload(c.text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const JSONDecodingError& error) {
            // Compares just the beginning of the message, as long as the expected text.
            EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << c.text;
        }
    }
    EXPECT_ANY_THROW(WebExtractionScript::decodePayload("not json"));
}

TEST(WebExtractionScriptSources, EmbedReadabilityBeforeThePreludeAndThePageCode) {
    const std::string& script = WebExtractionScript::extractionScript();
    const auto readability = script.find("function Readability(");
    const auto prelude = script.find("const aurenNoiseMarks = new Set(");
    const auto functions = script.find("function aurenArticleBlocks(");
    const auto main = script.find("const aurenDocument =");
    // The two middle landmarks need no check of their own: a missing one yields npos, the largest
    // position, and then fails as the left side of a comparison below.
    ASSERT_NE(readability, std::string::npos);
    ASSERT_NE(main, std::string::npos);
    EXPECT_LT(readability, prelude);
    EXPECT_LT(prelude, functions);
    EXPECT_LT(functions, main);
    // The prelude carries the host's marks, sorted, and the bracket pattern.
    const std::string& predicate = WebExtractionScript::spokenPredicate();
    // The marks are in character order: "* * *" precedes "***" because a space sorts before an
    // asterisk.
    EXPECT_NE(predicate.find(R"(["#","* * *","***","---","permalink","~")"), std::string::npos) << predicate;
    // The backslashes are doubled because the pattern stands in the script as a quoted string. Its
    // limit of 22 characters is the one the bracket cases of the article tests expect.
    EXPECT_NE(predicate.find(R"("\\[[^\\[\\]]{0,22}\\])"), std::string::npos) << predicate;
}

}  // namespace WebExtractionScriptTests
}  // namespace auren
