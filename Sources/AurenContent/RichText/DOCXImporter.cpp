#include "AurenContent/RichText/DOCXImporter.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenContent/RichText/ListNumbers.hpp"
#include "AurenContent/RichText/OfficeArchive.hpp"
#include "AurenContent/RichText/OfficeXML.hpp"

namespace auren::DOCXImporter {

namespace {

constexpr const char* wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

using Node = OfficeXML::Node;

const std::vector<std::pair<std::string, std::string>>& docxNamespaces() {
    static const std::vector<std::pair<std::string, std::string>> namespaces = {
        {"w", wordNamespace},
        {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
    };
    return namespaces;
}

std::optional<std::int64_t> docxInteger(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::optional<std::string> wordValue(Node node) { return OfficeXML::attribute(node, wordNamespace, "val"); }

// An on/off property: present without a value, or "1", "true", "on", is on.
bool docxToggle(Node node) {
    const std::optional<std::string> value = wordValue(node);
    return !value || !(*value == "0" || *value == "false" || *value == "off" || *value == "none");
}

struct RunFormat {
    std::optional<double> size{};
    std::optional<bool> bold{};
};

RunFormat runFormat(const OfficeXML& xml, std::optional<Node> properties) {
    RunFormat format;
    if (!properties) return format;
    if (const auto size = xml.first("w:sz", *properties)) {
        if (const auto halfPoints = docxInteger(wordValue(*size)); halfPoints && *halfPoints > 0) {
            format.size = static_cast<double>(*halfPoints) / 2.0;
        }
    }
    if (const auto bold = xml.first("w:b", *properties)) format.bold = docxToggle(*bold);
    return format;
}

struct NumberingReference {
    std::string numId;
    int level = 0;
};

std::optional<NumberingReference> numberingReference(const OfficeXML& xml, Node properties) {
    const auto numPr = xml.first("w:numPr", properties);
    if (!numPr) return std::nullopt;
    NumberingReference reference;
    if (const auto id = xml.first("w:numId", *numPr)) reference.numId = wordValue(*id).value_or("");
    if (const auto level = xml.first("w:ilvl", *numPr)) {
        reference.level = static_cast<int>(std::clamp<std::int64_t>(docxInteger(wordValue(*level)).value_or(0), 0, 8));
    }
    return reference;
}

struct DocxStyle {
    std::optional<std::string> basedOn{};
    std::optional<std::string> name{};
    std::string styleId;
    RunFormat format{};
    std::optional<std::int64_t> outlineLevel{};
    std::optional<NumberingReference> numbering{};
};

struct DocxStyles {
    std::map<std::string, DocxStyle> styles;
    std::optional<std::string> defaultParagraphStyle;
    RunFormat defaults;

    // The styles from `id` up its basedOn chain, each once.
    std::vector<const DocxStyle*> chain(const std::optional<std::string>& id) const {
        std::vector<const DocxStyle*> found;
        std::set<std::string> seen;
        std::optional<std::string> next = id;
        while (next && seen.insert(*next).second) {
            const auto style = styles.find(*next);
            if (style == styles.end()) break;
            found.push_back(&style->second);
            next = style->second.basedOn;
        }
        return found;
    }
};

DocxStyles readStyles(const std::optional<std::string>& bytes) {
    DocxStyles result;
    if (!bytes) return result;
    const OfficeXML xml(*bytes, "word/styles.xml", docxNamespaces());
    result.defaults = runFormat(xml, xml.first("/w:styles/w:docDefaults/w:rPrDefault/w:rPr"));
    for (const Node node : xml.select("/w:styles/w:style")) {
        DocxStyle style;
        style.styleId = OfficeXML::attribute(node, wordNamespace, "styleId").value_or("");
        if (const auto based = xml.first("w:basedOn", node)) style.basedOn = wordValue(*based);
        if (const auto name = xml.first("w:name", node)) style.name = wordValue(*name);
        style.format = runFormat(xml, xml.first("w:rPr", node));
        if (const auto properties = xml.first("w:pPr", node)) {
            if (const auto outline = xml.first("w:outlineLvl", *properties)) {
                style.outlineLevel = docxInteger(wordValue(*outline));
            }
            style.numbering = numberingReference(xml, *properties);
        }
        const std::string type = OfficeXML::attribute(node, wordNamespace, "type").value_or("paragraph");
        const std::string isDefault = OfficeXML::attribute(node, wordNamespace, "default").value_or("");
        if (type == "paragraph" && (isDefault == "1" || isDefault == "true")) {
            result.defaultParagraphStyle = style.styleId;
        }
        result.styles[style.styleId] = std::move(style);
    }
    return result;
}

// The level a built-in heading style's name ("heading 3") or id ("Heading3")
// gives.
std::optional<std::int64_t> headingStyleLevel(const DocxStyle& style) {
    const auto level = [](std::string text) -> std::optional<std::int64_t> {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!text.starts_with("heading")) return std::nullopt;
        std::string digits = text.substr(7);
        if (!digits.empty() && digits.front() == ' ') digits.erase(0, 1);
        const auto number = docxInteger(digits);
        if (!number || *number < 1 || *number > 9) return std::nullopt;
        return number;
    };
    if (style.name) return level(*style.name);
    return level(style.styleId);
}

// An outline level (0-8) as a header level; 9 and others are body text.
std::optional<std::int64_t> outlineHeaderLevel(std::optional<std::int64_t> outline) {
    if (!outline || *outline < 0 || *outline > 8) return std::nullopt;
    return *outline + 1;
}

struct NumberingLevel {
    std::int64_t start = 1;
    std::string format = "decimal";
    std::string text;
};

struct DocxNumbering {
    // numId: the abstract levels with that instance's start overrides.
    std::map<std::string, std::map<int, NumberingLevel>> lists;

    std::optional<std::string> marker(const NumberingReference& reference,
                                      std::map<std::string, ListNumbers::Counter>& counters) const {
        const auto list = lists.find(reference.numId);
        if (list == lists.end()) return std::nullopt;
        const auto level = list->second.find(reference.level);
        if (level == list->second.end()) return std::string();
        ListNumbers::Counter& counter = counters[reference.numId];
        counter.next(reference.level, level->second.start);
        if (level->second.format == "bullet") return std::string("\u2022");
        std::string marker;
        const std::string& text = level->second.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
                const int shown = text[i + 1] - '1';
                const auto shownLevel = list->second.find(shown);
                const NumberingLevel fallback;
                const NumberingLevel& definition = shownLevel == list->second.end() ? fallback : shownLevel->second;
                marker += ListNumbers::formatted(counter.current(shown, definition.start), numberStyle(definition.format));
                ++i;
            } else {
                marker += text[i];
            }
        }
        return marker;
    }

    static ListNumbers::Style numberStyle(const std::string& format) {
        using ListNumbers::Style;
        if (format == "decimalZero") return Style::decimalZero;
        if (format == "lowerLetter") return Style::lowerLetter;
        if (format == "upperLetter") return Style::upperLetter;
        if (format == "lowerRoman") return Style::lowerRoman;
        if (format == "upperRoman") return Style::upperRoman;
        if (format == "none") return Style::none;
        return Style::decimal;
    }
};

std::map<int, NumberingLevel> abstractLevels(const OfficeXML& xml, Node abstract) {
    std::map<int, NumberingLevel> levels;
    for (const Node node : xml.select("w:lvl", abstract)) {
        const auto index = docxInteger(OfficeXML::attribute(node, wordNamespace, "ilvl"));
        if (!index || *index < 0 || *index > 8) continue;
        NumberingLevel level;
        if (const auto start = xml.first("w:start", node)) level.start = docxInteger(wordValue(*start)).value_or(1);
        if (const auto format = xml.first("w:numFmt", node)) level.format = wordValue(*format).value_or("decimal");
        if (const auto text = xml.first("w:lvlText", node)) level.text = wordValue(*text).value_or("");
        levels[static_cast<int>(*index)] = level;
    }
    return levels;
}

DocxNumbering readNumbering(const std::optional<std::string>& bytes) {
    DocxNumbering result;
    if (!bytes) return result;
    const OfficeXML xml(*bytes, "word/numbering.xml", docxNamespaces());
    std::map<std::string, std::map<int, NumberingLevel>> abstracts;
    for (const Node node : xml.select("/w:numbering/w:abstractNum")) {
        abstracts[OfficeXML::attribute(node, wordNamespace, "abstractNumId").value_or("")] = abstractLevels(xml, node);
    }
    for (const Node node : xml.select("/w:numbering/w:num")) {
        const std::string numId = OfficeXML::attribute(node, wordNamespace, "numId").value_or("");
        if (numId.empty() || numId == "0") continue;
        std::map<int, NumberingLevel> levels;
        if (const auto abstract = xml.first("w:abstractNumId", node)) levels = abstracts[wordValue(*abstract).value_or("")];
        for (const Node override : xml.select("w:lvlOverride", node)) {
            const auto index = docxInteger(OfficeXML::attribute(override, wordNamespace, "ilvl"));
            if (!index || *index < 0 || *index > 8) continue;
            const int level = static_cast<int>(*index);
            const std::map<int, NumberingLevel> replaced = abstractLevels(xml, override);
            if (const auto found = replaced.find(level); found != replaced.end()) levels[level] = found->second;
            if (const auto start = xml.first("w:startOverride", override)) {
                levels[level].start = docxInteger(wordValue(*start)).value_or(1);
            }
        }
        result.lists[numId] = std::move(levels);
    }
    return result;
}

// What a paragraph's runs inherit: its style's chain, then the defaults.
struct ParagraphContext {
    const OfficeXML& xml;
    const DocxStyles& styles;
    std::vector<const DocxStyle*> paragraphChain;
};

StyledText::Run makeRun(const ParagraphContext& context, Node run, std::string text) {
    const std::optional<Node> properties = context.xml.first("w:rPr", run);
    RunFormat format = runFormat(context.xml, properties);
    std::vector<const DocxStyle*> chain;
    if (properties) {
        if (const auto style = context.xml.first("w:rStyle", *properties)) chain = context.styles.chain(wordValue(*style));
    }
    chain.insert(chain.end(), context.paragraphChain.begin(), context.paragraphChain.end());
    for (const DocxStyle* style : chain) {
        if (!format.size) format.size = style->format.size;
        if (!format.bold) format.bold = style->format.bold;
    }
    if (!format.size) format.size = context.styles.defaults.size;
    if (!format.bold) format.bold = context.styles.defaults.bold;
    StyledText::Run result{.text = std::move(text), .pointSize = format.size, .bold = format.bold.value_or(false)};
    if (!result.pointSize) result.bold = false;
    return result;
}

std::string runText(Node run) {
    std::string text;
    for (const Node child : OfficeXML::children(run)) {
        if (OfficeXML::namespaceURI(child) != wordNamespace) continue;
        const std::string_view name = OfficeXML::localName(child);
        if (name == "t") {
            text += OfficeXML::content(child);
        } else if (name == "tab") {
            text += '\t';
        } else if (name == "br" || name == "cr") {
            text += '\n';
        } else if (name == "noBreakHyphen") {
            text += '-';
        }
    }
    return text;
}

// The runs of a paragraph in order, through the inline containers (links,
// insertions, content controls, fields); deleted text and nested
// paragraphs are left out.
void collectRuns(const ParagraphContext& context, Node parent, std::vector<StyledText::Run>& runs) {
    for (const Node child : OfficeXML::children(parent)) {
        if (OfficeXML::namespaceURI(child) != wordNamespace) continue;
        const std::string_view name = OfficeXML::localName(child);
        if (name == "r") {
            std::string text = runText(child);
            if (!text.empty()) runs.push_back(makeRun(context, child, std::move(text)));
        } else if (name == "hyperlink" || name == "ins" || name == "smartTag" || name == "sdt" ||
                   name == "sdtContent" || name == "fldSimple" || name == "customXml" || name == "moveTo") {
            collectRuns(context, child, runs);
        }
    }
}

}  // namespace

StyledText styledText(const std::filesystem::path& url, std::uint64_t entryLimit) {
    const OfficeArchive archive(url, entryLimit);
    const std::string documentBytes = archive.requiredEntry("word/document.xml");
    const DocxStyles styles = readStyles(archive.entry("word/styles.xml"));
    const DocxNumbering numbering = readNumbering(archive.entry("word/numbering.xml"));

    StyledText text;
    if (const auto core = archive.entry("docProps/core.xml")) {
        const OfficeXML xml(*core, "docProps/core.xml", docxNamespaces());
        text.title = xml.text("/cp:coreProperties/dc:title");
        text.author = xml.text("/cp:coreProperties/dc:creator");
    }

    const OfficeXML xml(documentBytes, "word/document.xml", docxNamespaces());
    std::map<std::string, ListNumbers::Counter> counters;
    for (const Node node : xml.select("/w:document/w:body//w:p[not(ancestor::w:txbxContent)]")) {
        const std::optional<Node> properties = xml.first("w:pPr", node);
        std::optional<std::string> styleId = styles.defaultParagraphStyle;
        std::optional<std::int64_t> outline;
        std::optional<NumberingReference> reference;
        if (properties) {
            if (const auto style = xml.first("w:pStyle", *properties)) styleId = wordValue(*style);
            if (const auto level = xml.first("w:outlineLvl", *properties)) outline = docxInteger(wordValue(*level));
            reference = numberingReference(xml, *properties);
        }
        const ParagraphContext context{xml, styles, styles.chain(styleId)};

        StyledText::Paragraph paragraph;
        std::optional<std::int64_t> header = outlineHeaderLevel(outline);
        for (const DocxStyle* style : context.paragraphChain) {
            if (header) break;
            header = headingStyleLevel(*style);
            if (!header) header = outlineHeaderLevel(style->outlineLevel);
        }
        // A built-in heading style named by its id in a document without
        // styles.xml (or without that style in it).
        if (!header && styleId && context.paragraphChain.empty()) {
            header = headingStyleLevel(DocxStyle{.styleId = *styleId});
        }
        paragraph.headerLevel = header.value_or(0);

        for (const DocxStyle* style : context.paragraphChain) {
            if (reference) break;
            reference = style->numbering;
        }
        if (reference && !reference->numId.empty() && reference->numId != "0") {
            paragraph.listMarker = numbering.marker(*reference, counters);
        }
        collectRuns(context, node, paragraph.runs);
        text.paragraphs.push_back(std::move(paragraph));
    }
    return text;
}

}  // namespace auren::DOCXImporter
