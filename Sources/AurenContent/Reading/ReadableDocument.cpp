#include "AurenContent/Reading/ReadableDocument.hpp"

#include <algorithm>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// A heading's level held to 1-6.
std::int64_t headingLevel(std::int64_t level) { return std::clamp<std::int64_t>(level, 1, 6); }

// The lines a byline looks for its name in: the headings and paragraphs of
// the first four sections, of which the first four lines.
std::vector<std::string_view> bylineSearchLines(const std::vector<ReadableDocument::Section>& sections) {
    constexpr std::size_t searched = 4;
    std::vector<std::string_view> lines;
    for (std::size_t i = 0; i < std::min(searched, sections.size()) && lines.size() < searched; ++i) {
        if (sections[i].heading) lines.emplace_back(*sections[i].heading);
        for (const auto& paragraph : sections[i].paragraphs) lines.emplace_back(paragraph);
    }
    if (lines.size() > searched) lines.resize(searched);
    return lines;
}

}  // namespace

ReadableDocument::Section::Section(std::optional<std::string> heading, std::int64_t level,
                                   std::vector<std::string> paragraphs)
    : heading(std::move(heading)), level(0), paragraphs(std::move(paragraphs)) {
    if (this->heading) this->level = headingLevel(level);
}

ReadableDocument::ReadableDocument(std::optional<std::string> title, std::optional<std::string> author,
                                   std::optional<std::string> language, std::vector<Section> sections)
    : title(clean(title)), author(clean(author)), language(clean(language)) {
    for (auto& given : sections) {
        Section section;
        section.heading = clean(given.heading);
        for (const auto& paragraph : given.paragraphs) {
            if (auto cleaned = clean(paragraph)) section.paragraphs.push_back(std::move(*cleaned));
        }
        if (section.heading) {
            section.level = headingLevel(given.level);
        } else if (section.paragraphs.empty()) {
            continue;
        }
        this->sections.push_back(std::move(section));
    }
}

std::optional<std::string> ReadableDocument::clean(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string out;
    out.reserve(text->size());
    bool lineHasText = false;
    bool blankPending = false;
    for (std::size_t at = 0; at < text->size();) {
        const Scalars::Scalar scalar = Scalars::at(*text, at);
        const std::string_view bytes = text->substr(at, scalar.length);
        at += scalar.length;
        if (Unicode::isNewline(scalar.value)) {
            lineHasText = false;
            blankPending = false;
        } else if (scalar.value == U' ' || scalar.value == U'\t' || scalar.value == U'\u00A0') {
            blankPending = lineHasText;
        } else {
            if (!lineHasText && !out.empty()) out += '\n';
            if (blankPending) out += ' ';
            out += bytes;
            lineHasText = true;
            blankPending = false;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string ReadableDocument::plainText() const {
    std::vector<std::string_view> lines;
    for (const auto& section : sections) {
        if (section.heading) lines.emplace_back(*section.heading);
        for (const auto& paragraph : section.paragraphs) lines.emplace_back(paragraph);
    }
    if (title && (lines.empty() || !sameTitle(*title, lines.front()))) lines.insert(lines.begin(), *title);
    return joined(lines, "\n\n");
}

void ReadableDocument::insertByline(const std::optional<std::string>& byline) {
    if (!byline) return;
    // "By " comes before the name.
    const std::string_view name = std::string_view(*byline).substr(Graphemes::prefix(*byline, 3).size());
    const std::string wholeName = " " + titleKey(name) + " ";
    for (const auto line : bylineSearchLines(sections)) {
        if ((" " + titleKey(line) + " ").find(wholeName) != std::string::npos) return;
    }
    if (!sections.empty()) {
        Section& first = sections.front();
        if (first.heading) {
            if (!title || sameTitle(*title, *first.heading)) {
                first.paragraphs.insert(first.paragraphs.begin(), *byline);
                return;
            }
        } else if (!first.paragraphs.empty() && title && sameTitle(*title, first.paragraphs.front())) {
            first.paragraphs.insert(first.paragraphs.begin() + 1, *byline);
            return;
        }
    }
    sections.insert(sections.begin(), Section(std::nullopt, 0, {*byline}));
}

void to_json(nlohmann::json& j, const ReadableDocument::Section& value) {
    j = nlohmann::json::object();
    AurenJSON::encodeIfPresent(j, "heading", value.heading);
    j["level"] = value.level;
    j["paragraphs"] = value.paragraphs;
}

void fromJSON(const JSONReader& reader, ReadableDocument::Section& value) {
    value.heading = reader.optional<std::string>("heading");
    value.level = reader.required<std::int64_t>("level");
    value.paragraphs = reader.required<std::vector<std::string>>("paragraphs");
}

void to_json(nlohmann::json& j, const ReadableDocument& value) {
    j = nlohmann::json::object();
    AurenJSON::encodeIfPresent(j, "title", value.title);
    AurenJSON::encodeIfPresent(j, "author", value.author);
    AurenJSON::encodeIfPresent(j, "language", value.language);
    j["sections"] = value.sections;
}

void fromJSON(const JSONReader& reader, ReadableDocument& value) {
    value.title = reader.optional<std::string>("title");
    value.author = reader.optional<std::string>("author");
    value.language = reader.optional<std::string>("language");
    value.sections = reader.required<std::vector<ReadableDocument::Section>>("sections");
}

}  // namespace auren
