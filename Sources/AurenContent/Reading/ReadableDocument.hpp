#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The one neutral form of everything read aloud: a document file, a web
// article or text the user selected, as a title, an author, a language and
// sections of headings and paragraphs. Every reader makes it with the
// cleaning constructor, so that no text of it holds a no-break space, a run
// of blanks, a blank line or an empty paragraph; a document decoded from
// JSON is taken as stored.
struct ReadableDocument {
    struct Section {
        // Absent for text before the first heading or in a document
        // without headings.
        std::optional<std::string> heading{};
        // 0 without a heading, else the heading's level, 1 to 6.
        std::int64_t level = 0;
        std::vector<std::string> paragraphs{};

        Section() = default;
        // Keeps the texts as given; the level becomes 0 without a heading and
        // is otherwise held to 1-6.
        Section(std::optional<std::string> heading, std::int64_t level, std::vector<std::string> paragraphs);

        bool operator==(const Section&) const = default;
    };

    // Collects headings and paragraphs one at a time (ReadableDocumentBuilder.hpp).
    struct Builder;

    std::optional<std::string> title{};
    std::optional<std::string> author{};
    // A language tag as the source declared it; not checked.
    std::optional<std::string> language{};
    std::vector<Section> sections{};

    ReadableDocument() = default;
    // The cleaning constructor every reader uses: each text cleaned (`clean`),
    // paragraphs that clean to nothing dropped, a section with a heading kept
    // with its level held to 1-6, one without a heading kept at level 0 while
    // it has a paragraph left, and dropped otherwise.
    ReadableDocument(std::optional<std::string> title, std::optional<std::string> author,
                     std::optional<std::string> language, std::vector<Section> sections);

    // The separators that cut a title into pieces (" | ", " — ", " :: " ...),
    // in the order they are applied.
    static constexpr std::array<std::string_view, 10> titleSeparators = {
        " | ", " || ", " \u2014 ", " \u2013 ", " - ", " \u00B7 ", " \u2022 ", " :: ", " \u00BB ", " \u00AB ",
    };

    // The one cleaning rule: no-break spaces become spaces; the text is cut at
    // every line-break character; in each line the runs of spaces and tabs
    // become one space and go at both ends; empty lines go; the lines are
    // joined with one line feed. Nothing for a text that is left empty.
    static std::optional<std::string> clean(std::optional<std::string_view> text);

    // True without sections (a document with only a title is empty).
    bool isEmpty() const { return sections.empty(); }

    // The whole document as one text for display: the title (unless the
    // first heading or paragraph already names it), the headings and the
    // paragraphs, separated by blank lines.
    std::string plainText() const;

    // A document from text the user selected: the plain-text reading, titled
    // by its first eight words when it has no title line. Nothing when the
    // text has no content. (PlainTextReader.cpp)
    static std::optional<ReadableDocument> selection(std::string_view text);

    // Adds a byline ("By " and the name) near the top, unless one of the
    // first four lines already holds the name as whole words: as the first
    // paragraph under a first heading that names the title, right after a
    // first paragraph that is the title, else as a section of its own in
    // front. The byline goes in as given.
    void insertByline(const std::optional<std::string>& byline);

    // Titles compared (ReadableDocumentTitles.cpp). The key folds case,
    // diacritics and width and keeps the runs of letters, marks and numbers,
    // joined with one space.
    static std::string titleKey(std::string_view text);
    // The keys of a title's leading and trailing runs of pieces, cut at the
    // separators; empty for a title without separators.
    static std::set<std::string> titleCores(std::string_view text);
    // Whether two texts name the same title: equal non-empty keys, or the key
    // of one among the cores of the other.
    static bool sameTitle(std::string_view a, std::string_view b);

    bool operator==(const ReadableDocument&) const = default;
};

// The stored form: "title", "author", "language" and a section's "heading"
// are written when present and may be missing or null; "sections", "level"
// and "paragraphs" are required. Decoding stores the values as read.
void to_json(nlohmann::json& j, const ReadableDocument::Section& value);
void fromJSON(const JSONReader& reader, ReadableDocument::Section& value);
void to_json(nlohmann::json& j, const ReadableDocument& value);
void fromJSON(const JSONReader& reader, ReadableDocument& value);

}  // namespace auren
