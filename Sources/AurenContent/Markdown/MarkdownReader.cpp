#include "AurenContent/Markdown/MarkdownReader.hpp"

#include <optional>
#include <vector>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/Markdown/MarkdownBlocks.hpp"
#include "AurenContent/Reading/PlainTextReader.hpp"
#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::MarkdownReader {

namespace {

// A value inside one pair of the same quote, double or single, without it:
// its first and last characters (whole graphemes) are that quote, and it has
// more than one character.
std::string_view frontMatterUnquoted(std::string_view value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    std::size_t count = 0;
    std::string_view first;
    std::string_view last;
    Graphemes::forEach(value, [&](std::size_t start, std::size_t end) {
        if (count++ == 0) first = value.substr(start, end - start);
        last = value.substr(start, end - start);
        return true;
    });
    if (count < 2 || first.size() != 1 || last.size() != 1) return value;
    return value.substr(1, value.size() - 2);
}

std::optional<std::string> frontMatterValue(const FrontMatter& frontMatter, const std::string& key) {
    const auto found = frontMatter.values.find(key);
    if (found == frontMatter.values.end()) return std::nullopt;
    return found->second;
}

}  // namespace

FrontMatter splitFrontMatter(std::string_view text) {
    FrontMatter none{.body = text};
    if (!text.starts_with("---\n")) return none;
    std::vector<std::string_view> lines;
    std::size_t from = 4;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        const std::string_view line = text.substr(from, end == std::string_view::npos ? end : end - from);
        if (line == "---" || line == "...") {
            FrontMatter frontMatter{.body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1)};
            for (const std::string_view entry : lines) {
                const std::size_t colon = entry.find(':');
                if (colon == std::string_view::npos) continue;
                std::string key = Unicode::lowercased(Unicode::trimmedSpacesAndTabs(entry.substr(0, colon)));
                const std::string value = Unicode::trimmedSpacesAndTabs(entry.substr(colon + 1));
                const std::string_view unquoted = frontMatterUnquoted(value);
                if (!key.empty() && !unquoted.empty()) frontMatter.values[std::move(key)] = std::string(unquoted);
            }
            return frontMatter;
        }
        if (end == std::string_view::npos) return none;
        lines.push_back(line);
        from = end + 1;
    }
}

ReadableDocument document(std::string_view text) { return document(text, readBlocks); }

ReadableDocument document(std::string_view text, const BlockParse& parse) {
    // Only a text with a mark or a carriage return is copied.
    std::string normalizedCopy;
    std::string_view normalized = text;
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\r') != std::string_view::npos) {
        normalizedCopy = DocumentText::normalized(text);
        normalized = normalizedCopy;
    }
    const FrontMatter frontMatter = splitFrontMatter(normalized);
    const std::optional<std::string> title = frontMatterValue(frontMatter, "title");
    const std::optional<std::string> author = frontMatterValue(frontMatter, "author");

    // A heading that cleans to nothing starts no section. A paragraph goes in
    // as it is: the document's constructor cleans it, drops it when nothing
    // is left, and drops a headless section left without paragraphs, as if
    // it had never been added.
    ReadableDocument::Builder builder;
    const bool parsed = parse(frontMatter.body, [&](const Block& block) {
        if (block.kind == Block::Kind::heading) {
            builder.heading(block.text, block.level);
            return;
        }
        if (builder.sections.empty()) builder.sections.emplace_back();
        builder.sections.back().paragraphs.push_back(block.text);
    });
    if (!parsed) {
        ReadableDocument plain = PlainTextReader::document(frontMatter.body);
        return ReadableDocument(title ? title : plain.title, author, std::nullopt, std::move(plain.sections));
    }
    std::optional<std::string> language = frontMatterValue(frontMatter, "lang");
    if (!language) language = frontMatterValue(frontMatter, "language");
    ReadableDocument document(title, author, std::move(language), std::move(builder.sections));
    // Without a title in the front matter (a blank one counts), the document
    // is titled by its first section when that is a level-1 heading.
    if (!title && !document.sections.empty() && document.sections.front().heading &&
        document.sections.front().level == 1)
        document.title = document.sections.front().heading;
    return document;
}

}  // namespace auren::MarkdownReader
