#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/Web/WebURL.hpp"

namespace auren {

class UnicodeRegex;

// The article read from one web page: the page's address, a title, an
// optional byline, site name and language, and the text as headings and
// paragraphs in reading order. Every text it holds has been cleaned with
// `sanitized`, the one cleaning rule for whatever is read from a page.
struct WebArticle {
    // A heading with its level, or a paragraph.
    struct Block {
        struct Heading {
            std::int64_t level = 1;
            std::string text{};
            bool operator==(const Heading&) const = default;
        };
        struct Paragraph {
            std::string text{};
            bool operator==(const Paragraph&) const = default;
        };

        std::variant<Heading, Paragraph> value{Paragraph{}};

        static Block heading(std::int64_t level, std::string text) { return {Heading{level, std::move(text)}}; }
        static Block paragraph(std::string text) { return {Paragraph{std::move(text)}}; }

        const std::string& text() const;
        // The heading's level; nothing for a paragraph.
        std::optional<std::int64_t> headingLevel() const;

        bool operator==(const Block&) const = default;
    };

    // One block as the page script returns it: a level (1-6 inside a
    // heading, 0 otherwise) and its raw text.
    using RawBlock = std::pair<std::int64_t, std::string>;

    // What `assemble` is given: the page's address, Readability's title,
    // byline, site name and language as far as it found them, and the raw
    // blocks.
    struct Parts {
        WebURL url{};
        std::optional<std::string> title{};
        std::optional<std::string> byline{};
        std::optional<std::string> siteName{};
        std::optional<std::string> language{};
        std::vector<RawBlock> raw{};
    };

    WebURL url{};
    std::string title{};
    std::optional<std::string> byline{};
    std::optional<std::string> siteName{};
    std::optional<std::string> language{};
    std::vector<Block> blocks{};

    WebArticle() = default;
    // Sanitises the title, each optional that is present (an empty one stays
    // empty) and every block's text; keeps the levels and drops nothing.
    WebArticle(WebURL url, std::string_view title, std::optional<std::string> byline,
               std::optional<std::string> siteName, std::optional<std::string> language, std::vector<Block> blocks);

    // The cleaning rule: white-space runs (also when control or format
    // characters interrupt them) become one space and go at both ends;
    // other control characters, format characters and noncharacters go.
    static std::string sanitized(std::string_view text);

    // The article extraction makes: each raw block sanitised and dropped
    // when empty, a bracket mark or a noise mark, a heading for levels 1-6
    // and a paragraph for any other level; the title sanitised, else the
    // address's host, else the whole address; a first heading that names the
    // title (case aside) dropped; empty optionals made absent.
    static WebArticle assemble(Parts parts);

    // The texts that are not spoken when they make a whole block, compared
    // with its sanitised, lower-cased text.
    static const std::set<std::string>& noiseMarks();

    // One or more bracketed references ("[12]", "[1], [2]", "[a] – [b]"),
    // each at most 22 characters between its brackets; a block is a bracket
    // mark when the pattern matches all of it.
    static constexpr std::string_view bracketMarkPattern =
        "\\[[^\\[\\]]{0,22}\\](?:\\s*[,;\u2013\u2014-]?\\s*\\[[^\\[\\]]{0,22}\\])*";
    static bool isBracketMark(std::string_view sanitizedText);

    // The sanitised address.
    std::string address() const;
    // Word segments in all the blocks' texts (white space and punctuation
    // count nothing).
    std::int64_t wordCount() const;
    // The article as a document: paragraphs and headings in order, the byline
    // without a leading "By " as the author.
    ReadableDocument document() const;
    // The text of the reading script made from `document`.
    std::string spokenText() const;

    // Words of one text as `wordCount` counts them.
    static std::int64_t words(std::string_view text);

    bool operator==(const WebArticle&) const = default;
};

}  // namespace auren
