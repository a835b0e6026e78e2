#include "AurenContent/RichText/ODTImporter.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenContent/RichText/ListNumbers.hpp"
#include "AurenContent/RichText/OfficeArchive.hpp"
#include "AurenContent/RichText/OfficeXML.hpp"

namespace auren::ODTImporter {

namespace {

constexpr const char* officeNS = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* textNS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* styleNS = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr const char* foNS = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
constexpr const char* tableNS = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* xmlNS = "http://www.w3.org/XML/1998/namespace";

using Node = OfficeXML::Node;

const std::vector<std::pair<std::string, std::string>>& odtNamespaces() {
    static const std::vector<std::pair<std::string, std::string>> namespaces = {
        {"office", officeNS},
        {"text", textNS},
        {"style", styleNS},
        {"fo", foNS},
        {"dc", "http://purl.org/dc/elements/1.1/"},
        {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    };
    return namespaces;
}

std::optional<double> odtNumber(std::string_view text) {
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop == text.data()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> odtInteger(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || stop != text->data() + text->size()) return std::nullopt;
    return value;
}

// A font size: points (from pt, in, cm, mm, pc, px), or a percentage of the
// inherited size.
struct FontSize {
    double value = 0;
    bool relative = false;
};

std::optional<FontSize> fontSize(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::optional<double> number = odtNumber(*text);
    if (!number || *number <= 0) return std::nullopt;
    const auto unit = text->find_first_not_of("0123456789.+-eE");
    const std::string suffix = unit == std::string::npos ? "" : text->substr(unit);
    if (suffix == "%") return FontSize{*number / 100.0, true};
    static const std::map<std::string, double> points = {
        {"pt", 1.0}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pc", 12.0}, {"px", 0.75}, {"", 1.0}};
    const auto found = points.find(suffix);
    if (found == points.end()) return std::nullopt;
    return FontSize{*number * found->second, false};
}

std::optional<bool> fontWeight(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (*text == "bold") return true;
    if (*text == "normal") return false;
    if (const auto weight = odtInteger(text)) return *weight >= 600;
    return std::nullopt;
}

struct OdtStyle {
    std::optional<std::string> parent{};
    std::optional<FontSize> size{};
    std::optional<bool> bold{};
    std::optional<std::string> listStyle{};
    std::optional<std::int64_t> outlineLevel{};
};

struct ListLevelStyle {
    bool bullet = false;
    ListNumbers::Style format = ListNumbers::Style::decimal;
    std::string prefix;
    std::string suffix;
    std::int64_t displayLevels = 1;
    std::int64_t start = 1;
};

using ListStyle = std::map<int, ListLevelStyle>;

ListNumbers::Style odtNumberStyle(const std::string& format) {
    using ListNumbers::Style;
    if (format == "a") return Style::lowerLetter;
    if (format == "A") return Style::upperLetter;
    if (format == "i") return Style::lowerRoman;
    if (format == "I") return Style::upperRoman;
    if (format.empty()) return Style::none;
    return Style::decimal;
}

struct OdtStyles {
    // Family and name: the content's automatic styles, then the common ones.
    std::map<std::pair<std::string, std::string>, OdtStyle> automatic;
    std::map<std::pair<std::string, std::string>, OdtStyle> common;
    std::map<std::string, OdtStyle> defaults;
    std::map<std::string, ListStyle> lists;

    void read(const OfficeXML& xml, bool automaticStyles) {
        for (const Node node : xml.select("//office:styles/style:style | //office:automatic-styles/style:style")) {
            const bool isAutomatic = OfficeXML::localName(node->parent) == "automatic-styles";
            OdtStyle style = readStyle(xml, node);
            const std::string family = OfficeXML::attribute(node, styleNS, "family").value_or("");
            const std::string name = OfficeXML::attribute(node, styleNS, "name").value_or("");
            if (isAutomatic && !automaticStyles) continue;
            (isAutomatic ? automatic : common)[{family, name}] = std::move(style);
        }
        for (const Node node : xml.select("//office:styles/style:default-style")) {
            defaults[OfficeXML::attribute(node, styleNS, "family").value_or("")] = readStyle(xml, node);
        }
        for (const Node node : xml.select("//office:styles/text:list-style | //office:automatic-styles/text:list-style")) {
            if (OfficeXML::localName(node->parent) == "automatic-styles" && !automaticStyles) continue;
            lists[OfficeXML::attribute(node, styleNS, "name").value_or("")] = readListStyle(node);
        }
    }

    static OdtStyle readStyle(const OfficeXML& xml, Node node) {
        OdtStyle style;
        style.parent = OfficeXML::attribute(node, styleNS, "parent-style-name");
        style.listStyle = OfficeXML::attribute(node, styleNS, "list-style-name");
        style.outlineLevel = odtInteger(OfficeXML::attribute(node, styleNS, "default-outline-level"));
        if (const auto properties = xml.first("style:text-properties", node)) {
            style.size = fontSize(OfficeXML::attribute(*properties, foNS, "font-size"));
            style.bold = fontWeight(OfficeXML::attribute(*properties, foNS, "font-weight"));
        }
        return style;
    }

    static ListStyle readListStyle(Node node) {
        ListStyle levels;
        for (const Node child : OfficeXML::children(node)) {
            const std::string_view name = OfficeXML::localName(child);
            const auto level = odtInteger(OfficeXML::attribute(child, textNS, "level"));
            if (!level || *level < 1 || *level > 10) continue;
            ListLevelStyle style;
            if (name == "list-level-style-number") {
                style.format = odtNumberStyle(OfficeXML::attribute(child, styleNS, "num-format").value_or(""));
                style.prefix = OfficeXML::attribute(child, styleNS, "num-prefix").value_or("");
                style.suffix = OfficeXML::attribute(child, styleNS, "num-suffix").value_or("");
                style.displayLevels =
                    std::max<std::int64_t>(1, odtInteger(OfficeXML::attribute(child, textNS, "display-levels")).value_or(1));
                style.start = odtInteger(OfficeXML::attribute(child, textNS, "start-value")).value_or(1);
            } else if (name == "list-level-style-bullet" || name == "list-level-style-image") {
                style.bullet = true;
            } else {
                continue;
            }
            levels[static_cast<int>(*level - 1)] = style;
        }
        return levels;
    }

    // The style and its parents, each once: the automatic style first when
    // one has the name, common styles after.
    std::vector<const OdtStyle*> chain(const std::string& family, const std::optional<std::string>& name) const {
        std::vector<const OdtStyle*> found;
        if (!name) return found;
        std::set<std::string> seen;
        std::optional<std::string> next = name;
        bool first = true;
        while (next && seen.insert(*next).second) {
            const OdtStyle* style = nullptr;
            if (first) {
                if (const auto it = automatic.find({family, *next}); it != automatic.end()) style = &it->second;
            }
            if (style == nullptr) {
                if (const auto it = common.find({family, *next}); it != common.end()) style = &it->second;
            }
            first = false;
            if (style == nullptr) break;
            found.push_back(style);
            next = style->parent;
        }
        return found;
    }
};

// One text:list and the lists nested in it: the counts of its levels.
struct OdtList {
    std::string style;
    std::shared_ptr<ListNumbers::Counter> counter;
};

struct OdtReader {
    const OfficeXML& xml;
    const OdtStyles& styles;
    StyledText& text;
    std::shared_ptr<ListNumbers::Counter> lastCounter{};
    std::map<std::string, std::shared_ptr<ListNumbers::Counter>> counterById{};

    void block(Node node, const std::optional<OdtList>& list, int level) {
        for (const Node child : OfficeXML::children(node)) {
            const std::string_view name = OfficeXML::localName(child);
            const std::string_view space = OfficeXML::namespaceURI(child);
            if (space == textNS && (name == "p" || name == "h")) {
                paragraph(child, list ? std::optional<std::string>(std::string()) : std::nullopt, list);
            } else if (space == textNS && name == "list") {
                listBlock(child, list, level);
            } else if ((space == textNS && (name == "section" || name == "index-body" || name == "table-of-content" ||
                                            name == "illustration-index" || name == "table-index" ||
                                            name == "object-index" || name == "user-index" ||
                                            name == "alphabetical-index" || name == "bibliography")) ||
                       (space == tableNS && name != "table-columns" && name != "table-column") ||
                       (space == textNS && name == "index-title")) {
                block(child, list, level);
            }
        }
    }

    void listBlock(Node node, const std::optional<OdtList>& outer, int outerLevel) {
        OdtList list;
        const int level = outer ? outerLevel + 1 : 0;
        list.style = OfficeXML::attribute(node, textNS, "style-name").value_or(outer ? outer->style : "");
        if (outer) {
            list.counter = outer->counter;
        } else {
            const auto continued = OfficeXML::attribute(node, textNS, "continue-list");
            const auto numbering = OfficeXML::attribute(node, textNS, "continue-numbering");
            if (continued && counterById.count(*continued) != 0) {
                list.counter = counterById[*continued];
            } else if (numbering == "true" && lastCounter) {
                list.counter = lastCounter;
            } else {
                list.counter = std::make_shared<ListNumbers::Counter>();
            }
            lastCounter = list.counter;
            if (const auto id = OfficeXML::attribute(node, xmlNS, "id")) counterById[*id] = list.counter;
        }
        for (const Node child : OfficeXML::children(node)) {
            const std::string_view name = OfficeXML::localName(child);
            if (OfficeXML::namespaceURI(child) != textNS) continue;
            if (name == "list-header") {
                block(child, list, level);
            } else if (name == "list-item") {
                item(child, list, level);
            }
        }
    }

    void item(Node node, OdtList& list, int level) {
        bool numbered = false;
        const auto start = odtInteger(OfficeXML::attribute(node, textNS, "start-value"));
        for (const Node child : OfficeXML::children(node)) {
            const std::string_view name = OfficeXML::localName(child);
            if (OfficeXML::namespaceURI(child) != textNS) continue;
            if ((name == "p" || name == "h") && !numbered) {
                numbered = true;
                if (list.style.empty()) {
                    for (const OdtStyle* style : paragraphChain(child)) {
                        if (style->listStyle) {
                            list.style = *style->listStyle;
                            break;
                        }
                    }
                }
                paragraph(child, marker(list, level, start), list);
            } else if (name == "p" || name == "h") {
                paragraph(child, std::string(), list);
            } else if (name == "list") {
                listBlock(child, list, level);
            }
        }
    }

    std::string marker(const OdtList& list, int level, std::optional<std::int64_t> start) {
        const auto found = styles.lists.find(list.style);
        const ListStyle empty;
        const ListStyle& style = found == styles.lists.end() ? empty : found->second;
        const auto levelStyle = [&](int at) {
            const auto it = style.find(at);
            return it == style.end() ? ListLevelStyle{} : it->second;
        };
        const ListLevelStyle own = levelStyle(level);
        if (start) {
            list.counter->next(level, *start);
        } else {
            list.counter->next(level, own.start);
        }
        if (own.bullet) return "\u2022";
        std::string numbers;
        const int first = std::max(0, level - static_cast<int>(own.displayLevels) + 1);
        for (int shown = first; shown <= level; ++shown) {
            const ListLevelStyle definition = levelStyle(shown);
            const std::string number =
                ListNumbers::formatted(list.counter->current(shown, definition.start), definition.format);
            if (number.empty()) continue;
            if (!numbers.empty()) numbers += '.';
            numbers += number;
        }
        return own.prefix + numbers + own.suffix;
    }

    std::vector<const OdtStyle*> paragraphChain(Node node) const {
        return styles.chain("paragraph", OfficeXML::attribute(node, textNS, "style-name"));
    }

    void paragraph(Node node, std::optional<std::string> listMarker, const std::optional<OdtList>& list) {
        (void)list;
        StyledText::Paragraph paragraph;
        paragraph.listMarker = std::move(listMarker);
        std::vector<const OdtStyle*> chain = paragraphChain(node);
        if (OfficeXML::localName(node) == "h") {
            std::optional<std::int64_t> level = odtInteger(OfficeXML::attribute(node, textNS, "outline-level"));
            for (const OdtStyle* style : chain) {
                if (level) break;
                level = style->outlineLevel;
            }
            paragraph.headerLevel = std::max<std::int64_t>(1, level.value_or(1));
        }
        if (const auto fallback = styles.defaults.find("paragraph"); fallback != styles.defaults.end()) {
            chain.push_back(&fallback->second);
        }
        inline_(node, chain, paragraph.runs);
        text.paragraphs.push_back(std::move(paragraph));
    }

    static StyledText::Run run(std::string piece, const std::vector<const OdtStyle*>& chain) {
        double factor = 1;
        std::optional<double> size;
        std::optional<bool> bold;
        for (const OdtStyle* style : chain) {
            if (!bold) bold = style->bold;
            if (size || !style->size) continue;
            if (style->size->relative) {
                factor *= style->size->value;
            } else {
                size = style->size->value * factor;
            }
        }
        StyledText::Run result{.text = std::move(piece), .pointSize = size, .bold = size && bold.value_or(false)};
        return result;
    }

    void inline_(Node node, const std::vector<const OdtStyle*>& chain, std::vector<StyledText::Run>& runs) {
        const auto add = [&](std::string piece) {
            if (piece.empty()) return;
            runs.push_back(run(std::move(piece), chain));
        };
        for (const Node child : OfficeXML::elementsAndText(node)) {
            if (OfficeXML::isText(child)) {
                // Line breaks and tabs of the XML text are spaces; only
                // text:line-break and text:tab make the real ones.
                std::string piece = OfficeXML::content(child);
                std::replace_if(piece.begin(), piece.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
                add(std::move(piece));
                continue;
            }
            const std::string_view name = OfficeXML::localName(child);
            const std::string_view space = OfficeXML::namespaceURI(child);
            if (space == textNS && name == "span") {
                std::vector<const OdtStyle*> spanChain =
                    styles.chain("text", OfficeXML::attribute(child, textNS, "style-name"));
                spanChain.insert(spanChain.end(), chain.begin(), chain.end());
                inline_(child, spanChain, runs);
            } else if (space == textNS && name == "s") {
                const auto count = odtInteger(OfficeXML::attribute(child, textNS, "c")).value_or(1);
                add(std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, 1000)), ' '));
            } else if (space == textNS && name == "tab") {
                add("\t");
            } else if (space == textNS && name == "line-break") {
                add("\n");
            } else if (space == textNS && (name == "note" || name == "ruby-text" || name == "tracked-changes")) {
                continue;
            } else if (space == officeNS || space == styleNS) {
                continue;  // annotations
            } else if (space == textNS) {
                inline_(child, chain, runs);  // links, fields, metadata: their text
            }
        }
    }
};

}  // namespace

StyledText styledText(const std::filesystem::path& url, std::uint64_t entryLimit) {
    const OfficeArchive archive(url, entryLimit);
    const std::string contentBytes = archive.requiredEntry("content.xml");
    OdtStyles styles;
    if (const auto bytes = archive.entry("styles.xml")) {
        styles.read(OfficeXML(*bytes, "styles.xml", odtNamespaces()), false);
    }
    const OfficeXML content(contentBytes, "content.xml", odtNamespaces());
    styles.read(content, true);

    StyledText text;
    if (const auto bytes = archive.entry("meta.xml")) {
        const OfficeXML meta(*bytes, "meta.xml", odtNamespaces());
        text.title = meta.text("/office:document-meta/office:meta/dc:title");
        text.author = meta.text("/office:document-meta/office:meta/meta:initial-creator");
        if (!text.author) text.author = meta.text("/office:document-meta/office:meta/dc:creator");
    }
    OdtReader reader{content, styles, text};
    for (const Node body : content.select("/office:document-content/office:body/office:text")) {
        reader.block(body, std::nullopt, 0);
    }
    return text;
}

}  // namespace auren::ODTImporter
