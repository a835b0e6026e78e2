/*
 * Gathers an ODT document's styles into maps and follows a style's parents through them. read()
 * walks one styles element of the stream and hands styles and list styles to helpers that consume
 * the stream exactly up to that element's own end, which keeps the nested loops in step. Results
 * add up over calls, and an entry with the same key replaces the earlier one, so the order of the
 * calls decides which list style of a given name stays. chain() sees just what has been read so
 * far, so it belongs after the reading.
 */
#include "AurenContent/RichText/ODTStyles.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace auren {

namespace {

// Reads the number at the front of the text and ignores what follows, so "12pt" gives 12. Leading
// space, a leading plus sign or a value out of range gives nothing.
std::optional<double> odtNumber(std::string_view text) {
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop == text.data()) return std::nullopt;
    return value;
}

std::optional<ODTStyles::FontSize> fontSize(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::optional<double> number = odtNumber(*text);
    if (!number || *number <= 0) return std::nullopt;
    // The set includes the exponent letters, so "2em" leaves "m" as its unit; that is no key
    // below, and the size is dropped.
    const auto unit = text->find_first_not_of("0123456789.+-eE");
    const std::string suffix = unit == std::string::npos ? "" : text->substr(unit);
    if (suffix == "%") return ODTStyles::FontSize{*number / 100.0, true};
    static const std::map<std::string, double> points = {
        {"pt", 1.0}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pc", 12.0}, {"px", 0.75}, {"", 1.0}};
    const auto found = points.find(suffix);
    if (found == points.end()) return std::nullopt;
    return ODTStyles::FontSize{*number * found->second, false};
}

std::optional<bool> fontWeight(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (*text == "bold") return true;
    if (*text == "normal") return false;
    // Numeric weights become a yes or no at 600: "700" is bold, "500" is not. Words such as
    // "bolder" give nothing, which leaves the weight to the rest of the style chain.
    if (const auto weight = ODTStyles::integer(text)) return *weight >= 600;
    return std::nullopt;
}

ListNumbers::Style odtNumberStyle(const std::string& format) {
    using ListNumbers::Style;
    if (format == "a") return Style::lowerLetter;
    if (format == "A") return Style::upperLetter;
    if (format == "i") return Style::lowerRoman;
    if (format == "I") return Style::upperRoman;
    if (format.empty()) return Style::none;
    // A format that is not recognised still numbers the list, in decimal.
    return Style::decimal;
}

// Compares the namespace URI by its text, so the prefix a document chose for it does not matter.
bool isElement(const OfficeXMLStream& stream, const char* space, std::string_view name) {
    return stream.namespaceURI() == space && stream.localName() == name;
}

// At a style:style or style:default-style: it and its first
// style:text-properties, up to its end.
ODTStyles::Style readStyle(OfficeXMLStream& stream) {
    using S = ODTStyles;
    ODTStyles::Style style;
    // The attributes are read before the loop, because next() moves the stream off this element.
    style.parent = stream.attribute(S::styleNS, "parent-style-name");
    style.listStyle = stream.attribute(S::styleNS, "list-style-name");
    style.outlineLevel = S::integer(stream.attribute(S::styleNS, "default-outline-level"));
    bool propertiesSeen = false;
    while (stream.next() && stream.event() != OfficeXMLStream::Event::end) {
        if (stream.event() != OfficeXMLStream::Event::start) continue;
        if (!propertiesSeen && isElement(stream, S::styleNS, "text-properties")) {
            propertiesSeen = true;
            style.size = fontSize(stream.attribute(S::foNS, "font-size"));
            style.bold = fontWeight(stream.attribute(S::foNS, "font-weight"));
        }
        // Each child is skipped whole, so the first end event the loop meets is the style's own.
        // Without it a child's end would stop the loop early.
        stream.skip();
    }
    return style;
}

// At a text:list-style: its levels, up to its end.
ODTStyles::ListStyle readListStyle(OfficeXMLStream& stream) {
    using S = ODTStyles;
    ODTStyles::ListStyle levels;
    while (stream.next() && stream.event() != OfficeXMLStream::Event::end) {
        if (stream.event() != OfficeXMLStream::Event::start) continue;
        const std::string_view name = stream.localName();
        const auto level = S::integer(stream.attribute(S::textNS, "level"));
        // A fresh value for each child, so nothing carries over from one level to the next.
        ODTStyles::ListLevel style;
        bool known = true;
        if (name == "list-level-style-number") {
            style.format = odtNumberStyle(stream.attribute(S::styleNS, "num-format").value_or(""));
            style.prefix = stream.attribute(S::styleNS, "num-prefix").value_or("");
            style.suffix = stream.attribute(S::styleNS, "num-suffix").value_or("");
            // At least one level is shown, even when the attribute is zero, negative or
            // unreadable.
            style.displayLevels =
                std::max<std::int64_t>(1, S::integer(stream.attribute(S::textNS, "display-levels")).value_or(1));
            style.start = S::integer(stream.attribute(S::textNS, "start-value")).value_or(1);
        } else if (name == "list-level-style-bullet" || name == "list-level-style-image") {
            style.bullet = true;
        } else {
            known = false;
        }
        // Levels count from 1 in the file and from 0 in the map: level "3" is stored under key 2.
        // Levels outside 1 to 10, or without a readable number, are dropped; a repeated level
        // replaces the earlier one.
        if (known && level && *level >= 1 && *level <= 10) levels[static_cast<int>(*level - 1)] = style;
        stream.skip();
    }
    return levels;
}

}  // namespace

// The whole text must be the number, unlike in odtNumber: "12" gives 12, while "12pt", an empty
// text or an overflowing value gives nothing.
std::optional<std::int64_t> ODTStyles::integer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || stop != text->data() + text->size()) return std::nullopt;
    return value;
}

void ODTStyles::read(OfficeXMLStream& stream, bool automaticStyles) {
    const bool isAutomatic = stream.localName() == "automatic-styles";
    // Skipping still consumes the element, so the caller goes on with whatever follows it.
    if (isAutomatic && !automaticStyles) return stream.skip();
    while (stream.next() && stream.event() != OfficeXMLStream::Event::end) {
        if (stream.event() != OfficeXMLStream::Event::start) continue;
        if (isElement(stream, styleNS, "style")) {
            // Family and name are copied out first, since readStyle moves the stream to the end of
            // the style.
            const std::string family = stream.attribute(styleNS, "family").value_or("");
            const std::string name = stream.attribute(styleNS, "name").value_or("");
            (isAutomatic ? automatic : common)[{family, name}] = readStyle(stream);
        } else if (!isAutomatic && isElement(stream, styleNS, "default-style")) {
            const std::string family = stream.attribute(styleNS, "family").value_or("");
            defaults[family] = readStyle(stream);
        } else if (isElement(stream, textNS, "list-style")) {
            const std::string name = stream.attribute(styleNS, "name").value_or("");
            // Common and automatic list styles share this map, so a later one of the same name
            // takes the place of the earlier.
            lists[name] = readListStyle(stream);
        } else {
            stream.skip();
        }
    }
}

// Nearest style first, so a caller can take the first value that is set. The pointers lead into
// this object's maps and hold only while it lives and its entries stay.
std::vector<const ODTStyles::Style*> ODTStyles::chain(const std::string& family,
                                                       const std::optional<std::string>& name) const {
    std::vector<const Style*> found;
    if (!name) return found;
    std::set<std::string> seen;
    std::optional<std::string> next = name;
    bool first = true;
    // A name already seen ends the walk, so parents that form a circle cannot loop forever: A with
    // parent B and B with parent A gives A, B.
    while (next && seen.insert(*next).second) {
        const Style* style = nullptr;
        // Only the starting name may be an automatic style; parents are looked up among the common
        // ones.
        if (first) {
            if (const auto it = automatic.find({family, *next}); it != automatic.end()) style = &it->second;
        }
        if (style == nullptr) {
            if (const auto it = common.find({family, *next}); it != common.end()) style = &it->second;
        }
        first = false;
        // A parent that is not defined ends the chain, and the styles found up to there are kept.
        if (style == nullptr) break;
        found.push_back(style);
        next = style->parent;
    }
    return found;
}

}  // namespace auren
