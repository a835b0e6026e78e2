/*
 * Reads an ODT archive into styled text in one forward pass over content.xml. styledText loads the
 * styles of styles.xml first, then the metadata, and then lets ContentReader walk the content. The
 * reader keeps a stack of frames: a start event either pushes one frame or consumes the whole
 * element, and an end event pops one. The kind of the top frame decides how the next child is
 * treated, and text goes to the paragraph which that frame names. List counters are shared between
 * nested and continued lists, so numbering carries on across elements.
 */
#include "AurenContent/RichText/ODTImporter.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/RichText/ListNumbers.hpp"
#include "AurenContent/RichText/ODTStyles.hpp"
#include "AurenContent/RichText/OfficeArchive.hpp"
#include "AurenContent/RichText/OfficeXML.hpp"
#include "AurenContent/RichText/OfficeXMLStream.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren::ODTImporter {

namespace {

constexpr const char* officeNS = ODTStyles::officeNS;
constexpr const char* textNS = ODTStyles::textNS;
constexpr const char* styleNS = ODTStyles::styleNS;
constexpr const char* tableNS = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* xmlNS = "http://www.w3.org/XML/1998/namespace";

using OdtStyle = ODTStyles::Style;
using ListLevelStyle = ODTStyles::ListLevel;
using ListStyle = ODTStyles::ListStyle;
using Event = OfficeXMLStream::Event;

// The prefixes are the ones used in the meta.xml paths of styledText; a prefix added there needs
// its namespace here.
const std::vector<std::pair<std::string, std::string>>& odtNamespaces() {
    static const std::vector<std::pair<std::string, std::string>> namespaces = {
        {"office", officeNS},
        {"dc", "http://purl.org/dc/elements/1.1/"},
        {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    };
    return namespaces;
}

// One text:list and the lists nested in it: the counts of its levels.
struct OdtList {
    std::string style;
    // Shared so that nested lists and lists that continue an earlier one count in the same place.
    // Copying an OdtList copies the pointer, not the counts.
    std::shared_ptr<ListNumbers::Counter> counter;
};

// Elements that are only walked through, so that the paragraphs inside them are found. Table rows
// and cells count as containers, which turns cell text into ordinary paragraphs; column
// definitions are left out. A text element not named here, such as text:tracked-changes, is
// skipped by blockChild with its content.
bool isBlockContainer(std::string_view space, std::string_view name) {
    return (space == textNS && (name == "section" || name == "index-body" || name == "table-of-content" ||
                                name == "illustration-index" || name == "table-index" || name == "object-index" ||
                                name == "user-index" || name == "alphabetical-index" || name == "bibliography" ||
                                name == "index-title")) ||
           (space == tableNS && name != "table-columns" && name != "table-column");
}

// content.xml read as it is unpacked: its styles, then the paragraphs and
// headings of office:body/office:text (in lists, tables and sections) with
// the runs of their spans; frames, notes and annotations left out. Blank
// paragraphs are dropped and neighbouring runs of one format joined, which
// changes nothing the reader makes of them.
class ContentReader {
public:
    // Holds references only: the styles, the budget and the text must outlive the reader, and the
    // styles of styles.xml should already be loaded, since paragraphs look up their chains as they
    // are met.
    ContentReader(ODTStyles& styles, TextBudget& budget, StyledText& text)
        : styles_(styles), budget_(budget), text_(text) {}

    void read(OfficeXMLStream& stream) {
        while (stream.next()) {
            if (stream.event() == Event::start) {
                start(stream);
            } else if (stream.event() == Event::end) {
                // Text is taken only while an inline frame is on top, so the white space between
                // block elements of the XML does not reach the result.
                end();
            } else if (!frames_.empty() && frames_.back().kind == Kind::inline_) {
                // Line breaks and tabs of the XML text are spaces; only
                // text:line-break and text:tab make the real ones.
                std::string piece(stream.text());
                std::replace_if(piece.begin(), piece.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
                add(std::move(piece));
            }
        }
    }

private:
    enum class Kind { outside, block, list, item, inline_ };
    struct Frame {
        Kind kind;
        // A block: the list it is in; a list: its own.
        std::optional<OdtList> list{};
        // The depth of the list, 0 for an outermost one. Blocks inside a list carry it on, so that
        // a list nested in them goes one deeper.
        int level = 0;
        // An item: the frame of its list, its start value, whether its
        // first paragraph came.
        std::size_t listFrame = 0;
        std::optional<std::int64_t> start{};
        bool numbered = false;
        // A paragraph and the inline elements in it: the style chain of
        // their text, the paragraph's index; whether it is the paragraph.
        std::vector<const OdtStyle*> chain{};
        // An index and not a pointer, because text_.paragraphs may move its elements as it grows.
        std::size_t paragraph = 0;
        bool isParagraph = false;
    };

    // Each path must either push exactly one frame or consume the element up to its end. Doing
    // both or neither would put end() out of step, and text would land in the wrong paragraph.
    void start(OfficeXMLStream& stream) {
        const std::string_view name = stream.localName();
        const std::string_view space = stream.namespaceURI();
        // A root other than office:document-content is skipped whole, which leaves the text
        // without paragraphs.
        if (frames_.empty()) {
            if (space != officeNS || name != "document-content") return stream.skip();
            return frames_.push_back({Kind::outside});
        }
        Frame& parent = frames_.back();
        switch (parent.kind) {
            case Kind::outside:
                // With one frame open the parent is the document element, with two it is
                // office:body. Styles are thus read only while no paragraph is open, so the style
                // pointers held in the frames' chains are not disturbed.
                if (frames_.size() == 1) {
                    if (space == officeNS && (name == "styles" || name == "automatic-styles")) {
                        return styles_.read(stream, true);
                    }
                    if (space == officeNS && name == "body") return frames_.push_back({Kind::outside});
                } else if (space == officeNS && name == "text") {
                    return frames_.push_back({Kind::block});
                }
                return stream.skip();
            case Kind::block:
                return blockChild(stream, space, name);
            case Kind::list:
                return listChild(stream, space, name);
            case Kind::item:
                return itemChild(stream, space, name);
            case Kind::inline_:
                return inlineChild(stream, space, name);
        }
    }

    void blockChild(OfficeXMLStream& stream, std::string_view space, std::string_view name) {
        const Frame& parent = frames_.back();
        if (space == textNS && (name == "p" || name == "h")) {
            // The marker has three states: none outside a list, an empty string for a paragraph
            // that belongs to a list but shows no marker, as in a list header, and otherwise the
            // marker's text.
            return paragraph(stream, parent.list ? std::optional<std::string>(std::string()) : std::nullopt);
        }
        if (space == textNS && name == "list") return list(stream, parent.list, parent.level);
        if (isBlockContainer(space, name)) return frames_.push_back({Kind::block, parent.list, parent.level});
        stream.skip();
    }

    // `outer` may refer to a frame in frames_, so it is read completely before the push at the
    // end, which can move the frames.
    void list(OfficeXMLStream& stream, const std::optional<OdtList>& outer, int outerLevel) {
        OdtList list;
        const int level = outer ? outerLevel + 1 : 0;
        // A nested list that names no style goes on with the outer list's style and takes that
        // style's definition for its own, deeper level.
        list.style = stream.attribute(textNS, "style-name").value_or(outer ? outer->style : "");
        // The shared counter lets an inner item show the numbers of the levels above it, and lets
        // the next outer item restart the inner ones.
        if (outer) {
            list.counter = outer->counter;
        } else {
            const auto continued = stream.attribute(textNS, "continue-list");
            const auto numbering = stream.attribute(textNS, "continue-numbering");
            // A known continue-list id wins; an unknown one falls through to continue-numbering,
            // which takes up the latest outermost list. Without either the list gets a fresh
            // counter. A list continuing one that ended at 3 has its first item numbered 4.
            if (continued && counterById_.count(*continued) != 0) {
                list.counter = counterById_[*continued];
            } else if (numbering == "true" && lastCounter_) {
                list.counter = lastCounter_;
            } else {
                list.counter = std::make_shared<ListNumbers::Counter>();
            }
            // Reached for outermost lists only, so a nested list is neither the "last" list nor
            // found by its id.
            lastCounter_ = list.counter;
            if (const auto id = stream.attribute(xmlNS, "id")) counterById_[*id] = list.counter;
        }
        frames_.push_back({Kind::list, std::move(list), level});
    }

    void listChild(OfficeXMLStream& stream, std::string_view space, std::string_view name) {
        // The item remembers its list by index, since a pointer would dangle once frames_ grows.
        // The index stays valid because the list's frame lies below the item's until the item has
        // ended.
        const std::size_t at = frames_.size() - 1;
        const Frame& parent = frames_.back();
        if (space == textNS && name == "list-header") return frames_.push_back({Kind::block, parent.list, parent.level});
        if (space == textNS && name == "list-item") {
            return frames_.push_back({.kind = Kind::item,
                                      .level = parent.level,
                                      .listFrame = at,
                                      .start = ODTStyles::integer(stream.attribute(textNS, "start-value"))});
        }
        stream.skip();
    }

    void itemChild(OfficeXMLStream& stream, std::string_view space, std::string_view name) {
        Frame& item = frames_.back();
        // A reference into the frame of the list, not a copy: a style found below is kept for the
        // later items of the same list.
        OdtList& list = *frames_[item.listFrame].list;
        if (space == textNS && (name == "p" || name == "h") && !item.numbered) {
            // Only the first paragraph of an item is counted and gets the marker. Later ones get
            // an empty marker, so an item of three paragraphs raises the count by one.
            item.numbered = true;
            // A list without a style name takes the one named by its paragraph's style, or by the
            // nearest ancestor style that has one.
            if (list.style.empty()) {
                for (const OdtStyle* style : paragraphChain(stream)) {
                    if (style->listStyle) {
                        list.style = *style->listStyle;
                        break;
                    }
                }
            }
            return paragraph(stream, marker(list, item.level, item.start));
        }
        if (space == textNS && (name == "p" || name == "h")) return paragraph(stream, std::string());
        if (space == textNS && name == "list") {
            const OdtList outer = list;
            return this->list(stream, outer, item.level);
        }
        stream.skip();
    }

    // Counts the item and writes its marker, so it must be called exactly once per item. The list
    // is const, but the counter it points to changes.
    std::string marker(const OdtList& list, int level, std::optional<std::int64_t> start) {
        const auto found = styles_.lists.find(list.style);
        const ListStyle empty;
        const ListStyle& style = found == styles_.lists.end() ? empty : found->second;
        // A level that the list style does not define gets a default ListLevel, so an unknown
        // style name is no error.
        const auto levelStyle = [&](int at) {
            const auto it = style.find(at);
            return it == style.end() ? ListLevelStyle{} : it->second;
        };
        const ListLevelStyle own = levelStyle(level);
        list.counter->next(level, start ? *start : own.start);
        // Returned only after the counting above, so bulleted items advance the count of their
        // level as well.
        if (own.bullet) return "\u2022";
        std::string numbers;
        // The first level to show: at level 2 with displayLevels 2 it is 2 - 2 + 1 = 1, so counts
        // of 3 and 2 at levels 1 and 2 give "3.2". The max keeps a displayLevels greater than the
        // depth from going below level 0.
        const int first = std::max(0, level - static_cast<int>(own.displayLevels) + 1);
        for (int shown = first; shown <= level; ++shown) {
            const ListLevelStyle definition = levelStyle(shown);
            const std::string number =
                ListNumbers::formatted(list.counter->current(shown, definition.start), definition.format);
            // A level without a number format adds nothing, not even its dot. The prefix and
            // suffix come from the item's own level alone.
            if (number.empty()) continue;
            if (!numbers.empty()) numbers += '.';
            numbers += number;
        }
        return own.prefix + numbers + own.suffix;
    }

    std::vector<const OdtStyle*> paragraphChain(const OfficeXMLStream& stream) const {
        return styles_.chain("paragraph", stream.attribute(textNS, "style-name"));
    }

    // Opens a paragraph: appends it to the text without runs and pushes the inline frame through
    // which its text arrives. No second paragraph can start before this one ends, since
    // inlineChild never calls this method.
    void paragraph(const OfficeXMLStream& stream, std::optional<std::string> listMarker) {
        StyledText::Paragraph paragraph;
        paragraph.listMarker = std::move(listMarker);
        std::vector<const OdtStyle*> chain = paragraphChain(stream);
        if (stream.localName() == "h") {
            // The heading's own outline-level comes first, then the nearest style in the chain
            // that has one, then 1. A level of 0 or less is raised to 1.
            std::optional<std::int64_t> level = ODTStyles::integer(stream.attribute(textNS, "outline-level"));
            for (const OdtStyle* style : chain) {
                if (level) break;
                level = style->outlineLevel;
            }
            paragraph.headerLevel = std::max<std::int64_t>(1, level.value_or(1));
        }
        // Appended last, so the default style decides only what no other style in the chain
        // states. It comes after the outline search and so has no say in the header level.
        if (const auto fallback = styles_.defaults.find("paragraph"); fallback != styles_.defaults.end()) {
            chain.push_back(&fallback->second);
        }
        text_.paragraphs.push_back(std::move(paragraph));
        frames_.push_back(
            {.kind = Kind::inline_, .chain = std::move(chain), .paragraph = text_.paragraphs.size() - 1, .isParagraph = true});
    }

    void inlineChild(OfficeXMLStream& stream, std::string_view space, std::string_view name) {
        const Frame& parent = frames_.back();
        if (space == textNS && name == "span") {
            // Chains run from the nearest style to the farthest: the span's own styles go in front
            // of those of the text around it and override them in run().
            std::vector<const OdtStyle*> chain = styles_.chain("text", stream.attribute(textNS, "style-name"));
            chain.insert(chain.end(), parent.chain.begin(), parent.chain.end());
            return frames_.push_back({.kind = Kind::inline_, .chain = std::move(chain), .paragraph = parent.paragraph});
        }
        // These three branches add their characters and then fall through to the skip at the end,
        // which consumes the element. Without it, the element's end event would pop the frame of
        // the surrounding text.
        if (space == textNS && name == "s") {
            const auto count = ODTStyles::integer(stream.attribute(textNS, "c")).value_or(1);
            // The clamp keeps a count in the file from making a huge string: 5000 gives 1000
            // spaces, and 0 gives one.
            add(std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, 1000)), ' '));
        } else if (space == textNS && name == "tab") {
            add("\t");
        } else if (space == textNS && name == "line-break") {
            add("\n");
        } else if (space == textNS && name != "note" && name != "ruby-text" && name != "tracked-changes") {
            // links, fields, metadata: their text
            return frames_.push_back({.kind = Kind::inline_, .chain = parent.chain, .paragraph = parent.paragraph});
        }
        // Notes, ruby text, tracked changes, annotations and other
        // namespaces are left out.
        stream.skip();
    }

    // Walks the chain from the nearest style outwards. The first style that states a weight
    // decides it, so a span set to not bold wins over a bold paragraph style. Relative sizes
    // multiply until the first absolute one: 0.5 in front of 12 gives 6. Without an absolute size
    // the factor is dropped, and the run has neither a size nor bold.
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
        return StyledText::Run{.text = std::move(piece), .pointSize = size, .bold = size && bold.value_or(false)};
    }

    // Needs an inline frame on top, which both callers ensure. The budget sees the piece before it
    // is stored, while the string still holds its text.
    void add(std::string piece) {
        if (piece.empty()) return;
        budget_.text(piece);
        const Frame& frame = frames_.back();
        text_.paragraphs[frame.paragraph].add(run(std::move(piece), frame.chain));
    }

    void end() {
        if (frames_.empty()) return;
        const Frame frame = std::move(frames_.back());
        frames_.pop_back();
        // Spans and other inline elements end without effect on the paragraph; only the frame that
        // opened it reports it to the budget as complete.
        if (frame.kind == Kind::inline_ && frame.isParagraph) budget_.ended(text_, frame.paragraph);
    }

    ODTStyles& styles_;
    TextBudget& budget_;
    StyledText& text_;
    // One frame for each open element that was not skipped, the outermost first.
    std::vector<Frame> frames_;
    std::shared_ptr<ListNumbers::Counter> lastCounter_{};
    // Outermost lists by xml:id, for a later continue-list. A continuing list enters its own id
    // for the same counter, so lists can be chained.
    std::map<std::string, std::shared_ptr<ListNumbers::Counter>> counterById_{};
};

// styles.xml: its common styles (its automatic ones belong to its page
// layouts).
void readStyles(OfficeXMLStream& stream, ODTStyles& styles) {
    int depth = 0;
    while (stream.next()) {
        if (stream.event() == Event::end) {
            --depth;
        } else if (stream.event() == Event::start) {
            if (depth >= 1 && stream.namespaceURI() == officeNS &&
                (stream.localName() == "styles" || stream.localName() == "automatic-styles")) {
                styles.read(stream, false);
            } else {
                ++depth;
            }
        }
    }
}

}  // namespace

StyledText styledText(const std::filesystem::path& url, const TextBudget::Limits& limits) {
    const OfficeArchive archive(url, limits.entry);
    // Opened before the other parts are read, so an archive without content.xml fails at once.
    // styles.xml and meta.xml may be missing: the text then lacks their styles, or its title and
    // author.
    std::optional<OfficeArchive::Reader> content = archive.open("content.xml");
    if (!content) throw AurenError::invalidInput("The document has no content.xml.");
    ODTStyles styles;
    if (auto entry = archive.open("styles.xml", limits.part)) {
        OfficeXMLStream stream(std::move(*entry));
        readStyles(stream, styles);
    }

    StyledText text;
    if (const auto bytes = archive.entry("meta.xml", limits.part)) {
        const OfficeXML meta(*bytes, "meta.xml", odtNamespaces());
        text.title = meta.text("/office:document-meta/office:meta/dc:title");
        text.author = meta.text("/office:document-meta/office:meta/meta:initial-creator");
        // The initial creator is preferred as author; dc:creator is used only when the former is
        // absent.
        if (!text.author) text.author = meta.text("/office:document-meta/office:meta/dc:creator");
    }
    TextBudget budget(limits);
    OfficeXMLStream stream(std::move(*content));
    // Comes after readStyles because the runs' sizes and weights are worked out during this single
    // pass; styles loaded later would not reach them.
    ContentReader(styles, budget, text).read(stream);
    return text;
}

}  // namespace auren::ODTImporter
