#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/HTML/HTMLNode.hpp"
#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"

namespace auren::HTMLReader {

// Whitespace collapsed: no-break spaces made spaces, the text split at white
// space and line breaks, the pieces joined with one space.
std::string collapse(std::string_view text);

// The walk over a parsed page that writes what is read aloud into a
// document builder: headings start sections, the text between block
// boundaries becomes paragraphs, list items get their numbers, a table row
// is one paragraph of its cells, and scripts, navigation, forms, media,
// hidden parts, closed dialogs and preformatted text are left out (and the
// elements of the roles of nav, aside and footer: navigation, complementary,
// contentinfo).
struct Walker {
    // Elements nested deeper than this are read flat, without recursion:
    // their text, with a paragraph break at each block, table part, list and
    // item, and the skipped parts still left out.
    static constexpr std::size_t nestingLimit = 160;

    struct OrderedList {
        std::int64_t next = 1;
        std::int64_t step = 1;
        std::string type = "1";

        bool operator==(const OrderedList&) const = default;
    };

    // The page's name attribute, where the markup preparation kept the name
    // of an element it renamed.
    std::string nameAttribute;
    ReadableDocument::Builder builder{};
    // Inline text since the last paragraph break, not yet collapsed.
    std::string inlineText{};
    // The cell texts of the table row being read.
    std::optional<std::vector<std::string>> row{};
    // One entry per open list, innermost last; none for an unordered list.
    std::vector<std::optional<OrderedList>> lists{};
    // The current item's number and a space, waiting for its first text.
    std::optional<std::string> marker{};
    // The pieces of the table cell being read.
    std::optional<std::vector<std::string>> cell{};
    // The elements the walk is inside.
    std::size_t depth = 0;

    void walk(const HTMLNode& node);
    // Writes one text: to the cell being read, else as a heading of that
    // level, else as a paragraph; after the waiting marker.
    void emit(const std::string& text, std::optional<std::int64_t> heading = std::nullopt);
    // Emits the inline text gathered, collapsed, and clears it.
    void flush();
    bool isSkipped(const HTMLNode& node) const;
    // The element's name in lower case, the kept name when it was renamed.
    std::string name(const HTMLNode& node) const;
    // The plain text of a node (for headings): the skipped parts left out,
    // blocks set apart by spaces.
    std::string text(const HTMLNode& node) const;

    // The value of the element's attribute of that local name (or of that
    // full name when `qualified` is given), trimmed of spaces and tabs.
    static std::optional<std::string> attribute(std::string_view name, const HTMLNode& node,
                                                std::optional<std::string_view> qualified = std::nullopt);
    // An item number written as an optional sign and digits, within ±10^9.
    static std::optional<std::int64_t> counter(const std::optional<std::string>& value);
    static OrderedList orderedList(const HTMLNode& element);
    // The item number as the list's type writes it ("iii.", "aa.", "12."),
    // ending with ".".
    static std::string itemMarker(std::int64_t number, std::string_view type);

    // Whether an element's inline `style` attribute hides it (its display is
    // `none` by the attribute alone).
    static bool hidesElement(std::string_view style);

private:
    void walkElement(const HTMLNode& element, const std::string& elementName);
    void walkCell(const HTMLNode& element);
    void walkRow(const HTMLNode& element);
    void walkList(const HTMLNode& element, const std::string& elementName);
    void walkItem(const HTMLNode& element);
    void walkClosedDetails(const HTMLNode& element);
    void walkChildren(const HTMLNode& element);
    void walkFlat(const HTMLNode& element);
};

}  // namespace auren::HTMLReader
