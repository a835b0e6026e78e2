#include "AurenContent/Reading/ReadableDocument.hpp"

#include <algorithm>
#include <array>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {

// The bytes the cleaning rule keeps as they stand: ASCII but for line
// breaks (U+000A to U+000D), spaces and tabs.
constexpr std::array<bool, 256> cleaningKeepsASCII = [] {
    std::array<bool, 256> keeps{};
    for (int c = 0; c < 0x80; ++c) keeps[c] = c != ' ' && c != '\t' && (c < 0x0A || c > 0x0D);
    return keeps;
}();

// How the check below sees a byte: 0 kept as it stands (ASCII content and
// the bytes of other characters), 1 a space, 2 a line feed, 3 never left as
// it is (tab, CR, VT, FF), 4 the lead byte of U+0085 or U+00A0 (C2) or of
// U+2028 or U+2029 (E2).
constexpr std::array<unsigned char, 256> cleaningByteClass = [] {
    std::array<unsigned char, 256> classes{};
    classes[' '] = 1;
    classes['\n'] = 2;
    for (const int c : {'\t', '\r', '\v', '\f'}) classes[c] = 3;
    classes[0xC2] = 4;
    classes[0xE2] = 4;
    return classes;
}();

// Whether the cleaning rule would give the text back as it is: not empty;
// no line break but line feeds, none first, last or twice in a row; no space
// at either end of a line or after another; no tab, no no-break space.
bool cleanedAlready(std::string_view text) {
    if (text.empty()) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // A space or a line feed may not come first, nor follow either.
    bool blankBefore = true;
    for (std::size_t at = 0; at < size; ++at) {
        const unsigned char kind = cleaningByteClass[bytes[at]];
        if (kind >= 3) {
            if (kind == 3) return false;
            const unsigned char next = at + 1 < size ? bytes[at + 1] : 0;
            if (bytes[at] == 0xC2 && (next == 0x85 || next == 0xA0)) return false;
            if (bytes[at] == 0xE2 && next == 0x80 && at + 2 < size && (bytes[at + 2] == 0xA8 || bytes[at + 2] == 0xA9))
                return false;
        }
        const bool blank = kind == 1 || kind == 2;
        if (blank && blankBefore) return false;
        blankBefore = blank;
    }
    return !blankBefore;
}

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
        for (auto& paragraph : given.paragraphs) {
            // A clean paragraph is moved, not copied.
            if (cleanedAlready(paragraph)) {
                section.paragraphs.push_back(std::move(paragraph));
            } else if (auto cleaned = clean(paragraph)) {
                section.paragraphs.push_back(std::move(*cleaned));
            }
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
    if (cleanedAlready(*text)) return std::string(*text);
    std::string out;
    out.reserve(text->size());
    bool lineHasText = false;
    bool blankPending = false;
    const auto keep = [&](std::string_view bytes) {
        if (!lineHasText && !out.empty()) out += '\n';
        if (blankPending) out += ' ';
        out += bytes;
        lineHasText = true;
        blankPending = false;
    };
    // ASCII other than line breaks, spaces and tabs is kept as it stands, a
    // run at a time.
    const std::string_view given = *text;
    const auto* data = reinterpret_cast<const unsigned char*>(given.data());
    for (std::size_t at = 0; at < given.size();) {
        if (cleaningKeepsASCII[data[at]]) {
            std::size_t end = at + 1;
            while (end < given.size() && cleaningKeepsASCII[data[end]]) ++end;
            keep(given.substr(at, end - at));
            at = end;
            continue;
        }
        const Scalars::Scalar scalar = Scalars::at(given, at);
        const std::string_view bytes = given.substr(at, scalar.length);
        at += scalar.length;
        if (Unicode::isNewline(scalar.value)) {
            lineHasText = false;
            blankPending = false;
        } else if (scalar.value == U' ' || scalar.value == U'\t' || scalar.value == U'\u00A0') {
            blankPending = lineHasText;
        } else {
            keep(bytes);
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

constexpr auto readableDocumentSectionFields = AUREN_JSON_FIELDS(ReadableDocument::Section, heading, level, paragraphs);

void to_json(nlohmann::json& j, const ReadableDocument::Section& value) {
    JSONFields::encode(j, value, readableDocumentSectionFields);
}

void fromJSON(const JSONReader& reader, ReadableDocument::Section& out) {
    JSONFields::decode(reader, out, readableDocumentSectionFields);
}

constexpr auto readableDocumentWrittenFields = AUREN_JSON_FIELDS(ReadableDocument, title, author, language, sections);

void to_json(nlohmann::json& j, const ReadableDocument& value) {
    JSONFields::encode(j, value, readableDocumentWrittenFields);
}

void fromJSON(const JSONReader& reader, ReadableDocument& value) {
    value.title = reader.optional<std::string>("title");
    value.author = reader.optional<std::string>("author");
    value.language = reader.optional<std::string>("language");
    value.sections = reader.required<std::vector<ReadableDocument::Section>>("sections");
}

}  // namespace auren
