#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/Web/WebArticle.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The one script that article extraction runs in a loaded page, and the
// record it answers with. The script is Mozilla Readability, then a prelude
// made from the article's noise marks and bracket-mark pattern (so that page
// and host judge spoken text alike), then this system's own code: the page
// functions (ArticlePageFunctions.js) and the main body
// (ArticleExtractionMain.js), each after a line feed. The extractor
// (WebArticleExtractor) names these as its own members.
struct WebExtractionScript {
    // One block of the answer: a level (1-6 inside a heading, 0 otherwise)
    // and its text.
    struct RawBlock {
        std::int64_t level = 0;
        std::string text{};
        bool operator==(const RawBlock&) const = default;
    };

    // The answer: whether an article was found, the page's address and
    // shortest meta-refresh delay, the error the script caught, and
    // Readability's title, byline, site name, language and the blocks.
    struct Payload {
        bool found = false;
        std::optional<std::string> url{};
        std::optional<double> refresh{};
        std::optional<std::string> error{};
        std::optional<std::string> title{};
        std::optional<std::string> byline{};
        std::optional<std::string> siteName{};
        std::optional<std::string> lang{};
        std::optional<std::vector<RawBlock>> blocks{};

        bool operator==(const Payload&) const = default;
    };

    // The whole script, built once and shared.
    static const std::string& extractionScript();
    // Readability's source, decoded as UTF-8 with ill-formed bytes replaced.
    static const std::string& readabilitySource();
    // The prelude: aurenNoiseMarks, aurenBracketMark, aurenSanitized and
    // aurenSpoken.
    static const std::string& spokenPredicate();
    // The page functions, and the main body that runs them.
    static const std::string& pageFunctions();
    static const std::string& mainBody();

    // Reads the script's answer: JSON whose "found" is required and whose
    // blocks each need "level" and "text"; every other key may be missing or
    // null, and unknown keys are ignored. Throws JSONDecodingError (with the
    // coding path) or the parser's error.
    static Payload decodePayload(std::string_view text);
};

void fromJSON(const JSONReader& reader, WebExtractionScript::RawBlock& value);
void fromJSON(const JSONReader& reader, WebExtractionScript::Payload& value);

}  // namespace auren
