/*
 * Turns a Word document into styled paragraphs. styledText first reads the styles and the
 * numbering into lookup tables, then streams the body through DocumentReader, which keeps stacks
 * of open elements, paragraphs and runs. When a paragraph's properties are known, settle works out
 * its header level and list marker; when a run closes, makeRun fills in its missing format from
 * the styles. List counters advance as paragraphs are settled, so the body has to be read once and
 * in order.
 */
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
#include "AurenContent/RichText/OfficeXMLStream.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren::DOCXImporter {

namespace {

constexpr const char* wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

using Node = OfficeXML::Node;

// The prefixes used by the path expressions below. They are bound to namespace URIs, so a document
// may use other prefixes for the same elements.
const std::vector<std::pair<std::string, std::string>>& docxNamespaces() {
    static const std::vector<std::pair<std::string, std::string>> namespaces = {
        {"w", wordNamespace},
        {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
    };
    return namespaces;
}

// Reads a whole decimal number or nothing: "12" gives 12, while "12pt", an empty string and a
// value too large for 64 bits give none. from_chars does not accept a leading plus, so it is
// stepped over first.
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

// An unset field means "not said here" and lets the search go on to the next style; bold set to
// false is an answer and ends it.
struct RunFormat {
    std::optional<double> size{};
    std::optional<bool> bold{};
};

RunFormat runFormat(const OfficeXML& xml, std::optional<Node> properties) {
    RunFormat format;
    if (!properties) return format;
    if (const auto size = xml.first("w:sz", *properties)) {
        if (const auto halfPoints = docxInteger(wordValue(*size)); halfPoints && *halfPoints > 0) {
            // Word stores the size in half points, so 24 becomes 12 points. A zero, negative or
            // unreadable size stays unset and is inherited.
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

// Gives a reference whenever w:numPr is there, even without a numId. settle takes such a reference
// as the answer and looks no further up the styles.
std::optional<NumberingReference> numberingReference(const OfficeXML& xml, Node properties) {
    const auto numPr = xml.first("w:numPr", properties);
    if (!numPr) return std::nullopt;
    NumberingReference reference;
    if (const auto id = xml.first("w:numId", *numPr)) reference.numId = wordValue(*id).value_or("");
    if (const auto level = xml.first("w:ilvl", *numPr)) {
        // Levels are kept within 0 to 8: an ilvl of 12 becomes 8, and a missing or unreadable one
        // becomes 0.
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

// The pointers that chain returns point into the styles map, so they hold only while this object
// lives and its map keeps those entries.
struct DocxStyles {
    std::map<std::string, DocxStyle> styles;
    std::optional<std::string> defaultParagraphStyle;
    RunFormat defaults;

    // The styles from `id` up its basedOn chain, each once.
    std::vector<const DocxStyle*> chain(const std::optional<std::string>& id) const {
        std::vector<const DocxStyle*> found;
        std::set<std::string> seen;
        std::optional<std::string> next = id;
        // Insertion fails for an id already met, which ends a circular chain: A based on B based
        // on A gives A, B. An id without a style ends it too.
        while (next && seen.insert(*next).second) {
            const auto style = styles.find(*next);
            if (style == styles.end()) break;
            found.push_back(&style->second);
            next = style->second.basedOn;
        }
        return found;
    }
};

// A document without this part gives empty tables, so runs then keep only their own format. When
// two styles share an id, the later one replaces the earlier.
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
        // A style without a type counts as a paragraph style. Only such a style may become the
        // default, which paragraphs without a w:pStyle use.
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
    // Ignores case and allows one space before the digit: "Heading 3" and "heading3" give 3, while
    // "heading 10" and "heading" give none.
    const auto level = [](std::string text) -> std::optional<std::int64_t> {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!text.starts_with("heading")) return std::nullopt;
        std::string digits = text.substr(7);
        if (!digits.empty() && digits.front() == ' ') digits.erase(0, 1);
        const auto number = docxInteger(digits);
        if (!number || *number < 1 || *number > 9) return std::nullopt;
        return number;
    };
    // A style that has a name is judged by the name alone; the id counts only when there is no
    // name.
    if (style.name) return level(*style.name);
    return level(style.styleId);
}

// An outline level (0-8) as a header level; 9 and others are body text.
std::optional<std::int64_t> outlineHeaderLevel(std::optional<std::int64_t> outline) {
    // Outline levels count from 0 and header levels from 1, so 0 becomes 1 and 8 becomes 9.
    if (!outline || *outline < 0 || *outline > 8) return std::nullopt;
    return *outline + 1;
}

// The defaults stand for whatever the numbering part leaves out: decimal numbers from 1, with no
// marker text.
struct NumberingLevel {
    std::int64_t start = 1;
    std::string format = "decimal";
    std::string text;
};

struct DocxNumbering {
    // numId: the abstract levels with that instance's start overrides.
    std::map<std::string, std::map<int, NumberingLevel>> lists;

    // Gives the next marker of a list and advances its counter, so it must be called once for each
    // list paragraph, in document order. None means the list is unknown; an empty string means the
    // list exists but does not define this level.
    std::optional<std::string> marker(const NumberingReference& reference,
                                      std::map<std::string, ListNumbers::Counter>& counters) const {
        const auto list = lists.find(reference.numId);
        if (list == lists.end()) return std::nullopt;
        const auto level = list->second.find(reference.level);
        if (level == list->second.end()) return std::string();
        // Counters are kept by numId, so two lists that share an abstract definition count
        // separately.
        ListNumbers::Counter& counter = counters[reference.numId];
        // Done before the bullet check, so a bulleted item is counted as well and deeper levels
        // can refer to its number.
        counter.next(reference.level, level->second.start);
        if (level->second.format == "bullet") return std::string("\u2022");
        std::string marker;
        const std::string& text = level->second.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "%1" to "%9" stand for the current numbers of levels 0 to 8. With level 0 at 2 and
            // level 1 at 3, the text "%1.%2)" gives "2.3)". A percent sign without such a digit is
            // copied as it is.
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
                const int shown = text[i + 1] - '1';
                const auto shownLevel = list->second.find(shown);
                // A level that is referred to but not defined is shown as a decimal number
                // starting from 1.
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
        // Formats not listed above, "bullet" among them when another level's text refers to it,
        // are shown as decimal numbers.
        return Style::decimal;
    }
};

// Reads the w:lvl children of either a w:abstractNum or a w:lvlOverride, since both hold them in
// the same form. Levels outside 0 to 8 are passed over, and a repeated level replaces the earlier
// one.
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

// The abstract definitions are collected first, because each w:num below is built from a copy of
// one of them.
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
        // The numId 0 means "no list" in a paragraph, so it is not stored as a list; settle leaves
        // it out in the same way.
        if (numId.empty() || numId == "0") continue;
        std::map<int, NumberingLevel> levels;
        // A copy, so that the overrides below change this list only. An unknown abstract id gives
        // an empty set of levels.
        if (const auto abstract = xml.first("w:abstractNumId", node)) levels = abstracts[wordValue(*abstract).value_or("")];
        for (const Node override : xml.select("w:lvlOverride", node)) {
            const auto index = docxInteger(OfficeXML::attribute(override, wordNamespace, "ilvl"));
            if (!index || *index < 0 || *index > 8) continue;
            const int level = static_cast<int>(*index);
            const std::map<int, NumberingLevel> replaced = abstractLevels(xml, override);
            // The replacement level goes in before the start override is applied; the other way
            // round it would overwrite the new start.
            if (const auto found = replaced.find(level); found != replaced.end()) levels[level] = found->second;
            if (const auto start = xml.first("w:startOverride", override)) {
                // When the level is not defined yet, this creates it with the default format and
                // an empty text.
                levels[level].start = docxInteger(wordValue(*start)).value_or(1);
            }
        }
        result.lists[numId] = std::move(levels);
    }
    return result;
}

// A run's own properties: the first w:sz, w:b and w:rStyle of its first
// w:rPr.
struct RunProperties {
    // The seen flags are separate from the values so that the first element decides even when its
    // value cannot be used: a second w:sz is ignored after a first one with size 0.
    RunFormat format{};
    bool sizeSeen = false;
    bool boldSeen = false;
    std::optional<std::string> style{};
    bool styleSeen = false;
};

// Fills in size and bold separately, each from the first source that gives it: the run itself, its
// character style chain, the paragraph's chain, then the document defaults. A run without a size
// whose character style says 14 and whose paragraph style says 11 gets 14.
StyledText::Run makeRun(const DocxStyles& styles, const std::vector<const DocxStyle*>& paragraphChain,
                        const RunProperties& properties, std::string text) {
    RunFormat format = properties.format;
    std::vector<const DocxStyle*> chain;
    // An unnamed character style gives an empty chain, so the search goes straight on to the
    // paragraph's styles.
    if (properties.styleSeen) chain = styles.chain(properties.style);
    chain.insert(chain.end(), paragraphChain.begin(), paragraphChain.end());
    for (const DocxStyle* style : chain) {
        if (!format.size) format.size = style->format.size;
        if (!format.bold) format.bold = style->format.bold;
    }
    if (!format.size) format.size = styles.defaults.size;
    if (!format.bold) format.bold = styles.defaults.bold;
    StyledText::Run result{.text = std::move(text), .pointSize = format.size, .bold = format.bold.value_or(false)};
    // Bold is kept only along with a known size; when no source gives a size, the run is stored as
    // not bold.
    if (!result.pointSize) result.bold = false;
    return result;
}

// Runs are reached only through these elements. w:del and w:moveFrom are not among them, so they
// become Part::other and the runs directly inside them are not opened.
bool isInlineContainer(std::string_view name) {
    return name == "hyperlink" || name == "ins" || name == "smartTag" || name == "sdt" || name == "sdtContent" ||
           name == "fldSimple" || name == "customXml" || name == "moveTo";
}

// word/document.xml read as it is unpacked: the paragraphs of the body (in
// tables too, in text boxes not), each with the runs reached through the
// inline containers (links, insertions, content controls, fields); deleted
// text and nested paragraphs' runs are left out of a paragraph. Blank
// paragraphs are dropped and neighbouring runs of one format joined, which
// changes nothing the reader makes of them.
class DocumentReader {
public:
    // All four arguments are kept by reference and have to outlive the reader. The text is filled
    // in place while the stream is read.
    DocumentReader(const DocxStyles& styles, const DocxNumbering& numbering, TextBudget& budget, StyledText& text)
        : styles_(styles), numbering_(numbering), budget_(budget), text_(text) {}

    void read(OfficeXMLStream& stream) {
        while (stream.next()) {
            switch (stream.event()) {
                case OfficeXMLStream::Event::start:
                    start(stream);
                    break;
                case OfficeXMLStream::Event::end:
                    end();
                    break;
                case OfficeXMLStream::Event::text:
                    // Text directly inside other elements, such as the white space between tags,
                    // is ignored. A runText frame is opened only within a run, so there is a run
                    // to append to.
                    if (!frames_.empty() && frames_.back().part == Part::runText) {
                        // The budget hears of the text before it is appended, so a limit can take
                        // effect before the run grows.
                        budget_.text(stream.text());
                        runs_.back().text += stream.text();
                    }
                    break;
            }
        }
    }

private:
    // The role of each open element, which decides what its children may mean. Everything without
    // a role is other, whose children are other too until a new paragraph begins.
    enum class Part { other, body, paragraph, container, properties, numbering, run, runProperties, runText };
    struct Frame {
        Part part;
    };
    struct OpenParagraph {
        // An index and not a pointer, because a nested paragraph adds to the same vector and may
        // move its elements.
        std::size_t index;
        std::optional<std::string> styleId;
        std::optional<std::int64_t> outline{};
        std::optional<NumberingReference> reference{};
        bool propertiesSeen = false, styleSeen = false, outlineSeen = false, numIdSeen = false, levelSeen = false;
        bool settled = false;
        std::vector<const DocxStyle*> chain{};
    };
    struct OpenRun {
        RunProperties properties{};
        bool propertiesSeen = false;
        std::string text{};
    };

    // Each element entered here pushes exactly one frame for end to pop. A skipped element pushes
    // none, so skip has to consume its closing tag as well.
    void start(OfficeXMLStream& stream) {
        const bool word = stream.namespaceURI() == wordNamespace;
        // Elements of other namespaces get an empty name, which matches nothing below, so they
        // become Part::other when they are inside the body.
        const std::string_view name = word ? stream.localName() : std::string_view();
        if (frames_.empty()) {
            if (name != "document") return stream.skip();
            return frames_.push_back({Part::other});
        }
        const Frame parent = frames_.back();
        if (frames_.size() == 1) {
            if (name != "body") return stream.skip();
            return frames_.push_back({Part::body});
        }
        if (name == "txbxContent") return stream.skip();
        // Checked before the parent's role, so paragraphs in table cells are found although the
        // table elements themselves are only Part::other.
        if (name == "p") {
            // Added when the paragraph opens, not when it closes, so an outer paragraph comes
            // before the ones nested in it.
            text_.paragraphs.emplace_back();
            paragraphs_.push_back({.index = text_.paragraphs.size() - 1, .styleId = styles_.defaultParagraphStyle});
            return frames_.push_back({Part::paragraph});
        }
        frames_.push_back({child(stream, parent.part, name)});
    }

    // What a word-namespace element (`name`, empty for another namespace)
    // is inside a `parent`.
    Part child(const OfficeXMLStream& stream, Part parent, std::string_view name) {
        switch (parent) {
            case Part::paragraph:
            case Part::container:
                // Only the first w:pPr directly in the paragraph counts, not one inside an inline
                // container.
                if (name == "pPr" && parent == Part::paragraph && !paragraphs_.back().propertiesSeen) {
                    paragraphs_.back().propertiesSeen = true;
                    return Part::properties;
                }
                if (name == "r") {
                    // Runs form a stack because a paragraph nested inside a run can open runs of
                    // its own.
                    runs_.emplace_back();
                    return Part::run;
                }
                return isInlineContainer(name) ? Part::container : Part::other;
            case Part::properties:
                return paragraphProperty(stream, name);
            case Part::numbering:
                numberingProperty(stream, name);
                return Part::other;
            case Part::run:
                return runChild(name);
            case Part::runProperties:
                runProperty(stream, name);
                return Part::other;
            case Part::runText:
                // Elements inside w:t keep its role, so their text is still collected.
                return Part::runText;
            case Part::other:
            case Part::body:
                return Part::other;
        }
        return Part::other;
    }

    Part paragraphProperty(const OfficeXMLStream& stream, std::string_view name) {
        OpenParagraph& paragraph = paragraphs_.back();
        if (name == "pStyle" && !paragraph.styleSeen) {
            paragraph.styleSeen = true;
            // Replaces the default style set when the paragraph opened. A w:pStyle without a value
            // leaves the paragraph with no style at all.
            paragraph.styleId = stream.attribute(wordNamespace, "val");
        } else if (name == "outlineLvl" && !paragraph.outlineSeen) {
            paragraph.outlineSeen = true;
            paragraph.outline = docxInteger(stream.attribute(wordNamespace, "val"));
        } else if (name == "numPr" && !paragraph.reference) {
            // Set before any child is read, for two reasons: it marks the first w:numPr as seen,
            // and numberingProperty writes into it without checking that it exists.
            paragraph.reference = NumberingReference{};
            return Part::numbering;
        }
        return Part::other;
    }

    void numberingProperty(const OfficeXMLStream& stream, std::string_view name) {
        OpenParagraph& paragraph = paragraphs_.back();
        if (name == "numId" && !paragraph.numIdSeen) {
            paragraph.numIdSeen = true;
            paragraph.reference->numId = stream.attribute(wordNamespace, "val").value_or("");
        } else if (name == "ilvl" && !paragraph.levelSeen) {
            paragraph.levelSeen = true;
            paragraph.reference->level = static_cast<int>(
                std::clamp<std::int64_t>(docxInteger(stream.attribute(wordNamespace, "val")).value_or(0), 0, 8));
        }
    }

    Part runChild(std::string_view name) {
        OpenRun& run = runs_.back();
        if (name == "rPr" && !run.propertiesSeen) {
            run.propertiesSeen = true;
            return Part::runProperties;
        }
        // The characters of w:t arrive later as text events, while the elements below stand for a
        // character themselves.
        if (name == "t") return Part::runText;
        // Elements not listed add nothing, which is also how w:delText and its deleted text are
        // left out.
        const std::string_view piece = name == "tab"                  ? "\t"
                                       : name == "br" || name == "cr" ? "\n"
                                       : name == "noBreakHyphen"      ? "-"
                                                                      : "";
        budget_.text(piece);
        run.text += piece;
        return Part::other;
    }

    // Follows the same rules as runFormat, but on stream events, where an element's attributes are
    // at hand only while it is the current event.
    void runProperty(const OfficeXMLStream& stream, std::string_view name) {
        RunProperties& properties = runs_.back().properties;
        if (name == "sz" && !properties.sizeSeen) {
            properties.sizeSeen = true;
            const auto halfPoints = docxInteger(stream.attribute(wordNamespace, "val"));
            if (halfPoints && *halfPoints > 0) properties.format.size = static_cast<double>(*halfPoints) / 2.0;
        } else if (name == "b" && !properties.boldSeen) {
            properties.boldSeen = true;
            const std::optional<std::string> value = stream.attribute(wordNamespace, "val");
            properties.format.bold = !value || !(*value == "0" || *value == "false" || *value == "off" || *value == "none");
        } else if (name == "rStyle" && !properties.styleSeen) {
            properties.styleSeen = true;
            properties.style = stream.attribute(wordNamespace, "val");
        }
    }

    void end() {
        if (frames_.empty()) return;
        const Part part = frames_.back().part;
        frames_.pop_back();
        // Settled as soon as the properties close, before the runs that follow need the style
        // chain.
        if (part == Part::properties) {
            settle(paragraphs_.back());
        } else if (part == Part::run) {
            finishRun();
        } else if (part == Part::paragraph) {
            finishParagraph();
        }
    }

    // The paragraph's header level and list marker, once its properties are
    // known.
    void settle(OpenParagraph& open) {
        // settle is called when the properties close, for each run with text and when the
        // paragraph closes. Only the first call may work, since a second one would advance the
        // list counter again and turn item 2 into item 3.
        if (open.settled) return;
        open.settled = true;
        open.chain = styles_.chain(open.styleId);
        StyledText::Paragraph& paragraph = text_.paragraphs[open.index];
        std::optional<std::int64_t> header = outlineHeaderLevel(open.outline);
        // The paragraph's own outline level comes first, then the nearest style that gives a
        // level. Within one style, a heading name goes before its outline level.
        for (const DocxStyle* style : open.chain) {
            if (header) break;
            header = headingStyleLevel(*style);
            if (!header) header = outlineHeaderLevel(style->outlineLevel);
        }
        // A built-in heading style named by its id in a document without
        // styles.xml (or without that style in it).
        if (!header && open.styleId && open.chain.empty()) {
            header = headingStyleLevel(DocxStyle{.styleId = *open.styleId});
        }
        // Zero marks a paragraph that is not a header.
        paragraph.headerLevel = header.value_or(0);
        std::optional<NumberingReference> reference = open.reference;
        // The nearest reference wins, even one with numId 0, so a paragraph or style can switch
        // off the numbering of the styles further up.
        for (const DocxStyle* style : open.chain) {
            if (reference) break;
            reference = style->numbering;
        }
        if (reference && !reference->numId.empty() && reference->numId != "0") {
            paragraph.listMarker = numbering_.marker(*reference, counters_);
        }
    }

    void finishRun() {
        // Taken off the stack before the check for empty text, so that the stacks stay in step
        // when the run is dropped.
        OpenRun run = std::move(runs_.back());
        runs_.pop_back();
        if (run.text.empty()) return;
        // Paragraphs nested in the run have closed by now, so the innermost open paragraph is the
        // one the run belongs to.
        OpenParagraph& open = paragraphs_.back();
        // Needed for a paragraph without w:pPr, whose style chain has not been worked out yet.
        settle(open);
        text_.paragraphs[open.index].add(makeRun(styles_, open.chain, run.properties, std::move(run.text)));
    }

    void finishParagraph() {
        OpenParagraph& open = paragraphs_.back();
        // Covers a paragraph with neither properties nor text, which still takes its default
        // style's header level and marker.
        settle(open);
        // Copied because pop_back destroys the open paragraph. Those still open have lower
        // indexes, so dropping this one does not shift them.
        const std::size_t index = open.index;
        paragraphs_.pop_back();
        budget_.ended(text_, index);
    }

    const DocxStyles& styles_;
    const DocxNumbering& numbering_;
    TextBudget& budget_;
    StyledText& text_;
    std::vector<Frame> frames_;
    std::vector<OpenParagraph> paragraphs_;
    std::vector<OpenRun> runs_;
    // Lives as long as the reader, so a list interrupted by ordinary paragraphs goes on counting
    // where it left off.
    std::map<std::string, ListNumbers::Counter> counters_;
};

}  // namespace

StyledText styledText(const std::filesystem::path& url, const TextBudget::Limits& limits) {
    const OfficeArchive archive(url, limits.entry);
    std::optional<OfficeArchive::Reader> document = archive.open("word/document.xml");
    if (!document) throw AurenError::invalidInput("The document has no word/document.xml.");
    // Both tables have to be complete before the body is streamed, because formats and markers are
    // worked out while it is read. Either part may be missing, but the body may not.
    const DocxStyles styles = readStyles(archive.entry("word/styles.xml", limits.part));
    const DocxNumbering numbering = readNumbering(archive.entry("word/numbering.xml", limits.part));

    StyledText text;
    // Title and author are optional; a document without core properties is still read.
    if (const auto core = archive.entry("docProps/core.xml", limits.part)) {
        const OfficeXML xml(*core, "docProps/core.xml", docxNamespaces());
        text.title = xml.text("/cp:coreProperties/dc:title");
        text.author = xml.text("/cp:coreProperties/dc:creator");
    }

    TextBudget budget(limits);
    OfficeXMLStream stream(std::move(*document));
    DocumentReader(styles, numbering, budget, text).read(stream);
    return text;
}

}  // namespace auren::DOCXImporter
