/*
 * Turns the parsed tree into paragraphs and headings for `builder`. `walk` gathers text in
 * `inlineText`, and `flush` collapses it and passes it to `emit` wherever a block begins or ends.
 * `emit` puts the waiting list marker in front and sends the text to the open table cell, if there
 * is one, or else to the builder. Lists, rows and cells set the shared `lists`, `marker`, `row`
 * and `cell` aside while their content is walked and restore them after. Each flushes first, so
 * that earlier text lands in the context it belongs to.
 */
#include "AurenContent/HTML/HTMLWalker.hpp"

#include <charconv>
#include <limits>
#include <set>

#include "AurenContent/HTML/HTMLNames.hpp"
#include "AurenContent/HTML/InlineStyle.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HTMLReader {

namespace {

bool isHeadingName(const std::string& name) { return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6'; }

// The elements that end the inline text before and after them in a flat walk.
bool isFlatBreak(const std::string& name) {
    static const std::set<std::string> structure{"td", "th", "tr", "ol", "ul", "menu", "li", "details"};
    return blocks().contains(name) || isHeadingName(name) || structure.contains(name);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return std::string(text.substr(from, to - from));
}

// The local name of a node, its full name when it has none, lower-cased.
std::string loweredLocalName(const HTMLNode& node) {
    std::string name = node.localName();
    if (name.empty()) name = node.name();
    return Unicode::lowercased(name);
}

bool hasAttribute(const HTMLNode& element, std::string_view name) {
    for (const HTMLNode& attribute : element.attributes())
        if (loweredLocalName(attribute) == name) return true;
    return false;
}

struct RomanNumeral {
    std::int64_t value;
    const char* letters;
};

// Sorted from high to low with the subtractive pairs in place, as the greedy loop in `itemMarker`
// needs: 9 must be tried before 5, or it would come out as "viiii".
constexpr RomanNumeral romanNumerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                          {90, "xc"},  {50, "l"},   {40, "xl"},  {10, "x"},   {9, "ix"},
                                          {5, "v"},    {4, "iv"},   {1, "i"}};

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

}  // namespace

// Splits the text into words and joins them with single spaces, so leading and trailing space
// disappears: "  a \n b " gives "a b", and text of spaces alone gives an empty string, which
// `emit` ignores.
std::string collapse(std::string_view text) {
    std::string out;
    std::string word;
    const auto endWord = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += word;
        word.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        // A scalar of length zero would never move `at` forward, so the loop ends there.
        if (scalar.length == 0) break;
        // The no-break space (0xA0) is named on its own so that it separates words whatever the
        // whitespace test says of it.
        if (scalar.value == 0xA0 || Unicode::isWhitespaceOrNewline(scalar.value))
            endWord();
        else
            word.append(text.substr(at, scalar.length));
        at += scalar.length;
    }
    endWord();
    return out;
}

bool Walker::hidesElement(std::string_view style) { return InlineStyle(style).hidesElement(); }

void Walker::flush() {
    emit(collapse(inlineText));
    inlineText.clear();
}

void Walker::emit(const std::string& text, std::optional<std::int64_t> heading) {
    // Returning before the marker is used lets it wait for the first real text: in an item that
    // opens with an empty paragraph, "1. " goes to the next one.
    if (text.empty()) return;
    const std::string written = marker.value_or("") + text;
    // A cell comes before a heading, so nothing inside a table cell reaches the builder until the
    // cell or its row is joined.
    if (cell) {
        cell->push_back(written);
    } else if (heading) {
        builder.heading(written, *heading);
    } else {
        builder.paragraph(written);
    }
    marker.reset();
}

void Walker::walk(const HTMLNode& node) {
    switch (node.kind()) {
        case HTMLNode::Kind::text: inlineText += node.stringValue().value_or(""); return;
        case HTMLNode::Kind::element: break;
        default: return;
    }
    if (isSkipped(node)) return;
    // Bounds the recursion: `depth` counts the elements being walked, and from the limit on the
    // subtree is read with a stack on the heap.
    if (depth >= nestingLimit) return walkFlat(node);
    ++depth;
    walkElement(node, name(node));
    --depth;
}

void Walker::walkElement(const HTMLNode& element, const std::string& elementName) {
    // A heading is taken whole through `text`, so lists or tables inside it leave no structure.
    // "h2" gives level 2 from its second character. Inside a cell it is walked as an ordinary
    // block.
    if (isHeadingName(elementName) && !cell) {
        flush();
        emit(collapse(text(element)), elementName[1] - '0');
        return;
    }
    if (elementName == "td" || elementName == "th") return walkCell(element);
    if (elementName == "tr") return walkRow(element);
    if (elementName == "ol" || elementName == "ul" || elementName == "menu") return walkList(element, elementName);
    // An `li` outside a list goes on to the general case below and is a plain block.
    if (elementName == "li" && !lists.empty()) return walkItem(element);
    if (elementName == "details" && !hasAttribute(element, "open")) return walkClosedDetails(element);
    const bool block = blocks().contains(elementName) || isHeadingName(elementName);
    if (block) flush();
    walkChildren(element);
    if (block) flush();
}

void Walker::walkChildren(const HTMLNode& element) {
    for (const HTMLNode& child : element.children()) walk(child);
}

// Reads a subtree without recursion, keeping only its text and breaks: headings become paragraphs,
// and items get no numbers of their own. Text still goes through `flush`, so an enclosing cell or
// waiting marker applies.
void Walker::walkFlat(const HTMLNode& element) {
    // A node to read, or the end of a block already entered.
    struct Step {
        HTMLNode node;
        bool blockEnd = false;
    };
    std::vector<Step> steps{{element}};
    while (!steps.empty()) {
        // Copied, not referenced, because the pushes below may move the vector's storage.
        const Step step = steps.back();
        steps.pop_back();
        if (step.blockEnd) {
            flush();
            continue;
        }
        if (step.node.kind() == HTMLNode::Kind::text) {
            inlineText += step.node.stringValue().value_or("");
            continue;
        }
        if (step.node.kind() != HTMLNode::Kind::element || isSkipped(step.node)) continue;
        const std::string elementName = name(step.node);
        std::vector<HTMLNode> children = step.node.children();
        // Keeps just the first `summary`, the same choice `walkClosedDetails` makes.
        if (elementName == "details" && !hasAttribute(step.node, "open")) {
            std::erase_if(children, [this](const HTMLNode& child) {
                return child.kind() != HTMLNode::Kind::element || name(child) != "summary";
            });
            if (children.size() > 1) children.erase(children.begin() + 1, children.end());
        }
        if (isFlatBreak(elementName)) {
            flush();
            // Pushed before the children, so it is popped after them and flushes the text they
            // left.
            steps.push_back({step.node, true});
        }
        // Reversed, so that the first child is popped first and the text stays in document order.
        for (auto child = children.rbegin(); child != children.rend(); ++child) steps.push_back({*child});
    }
}

// Gathers a cell's pieces and joins them with spaces. The outer list state is set aside, so a
// number waiting outside is not spent on a piece inside the cell; it is restored before the joined
// text is emitted.
void Walker::walkCell(const HTMLNode& element) {
    flush();
    std::vector<std::optional<OrderedList>> outerLists = std::move(lists);
    std::optional<std::string> outerMarker = std::move(marker);
    std::optional<std::vector<std::string>> outerCell = std::move(cell);
    // A moved-from optional still holds a value, so the marker must be reset by hand.
    lists.clear();
    marker.reset();
    cell.emplace();
    walkChildren(element);
    flush();
    std::string joined;
    for (const std::string& piece : *cell) joined += (joined.empty() ? "" : " ") + piece;
    lists = std::move(outerLists);
    marker = std::move(outerMarker);
    cell = std::move(outerCell);
    if (joined.empty()) return;
    // Without a row around it, the cell's text is emitted by itself.
    if (row)
        row->push_back(joined);
    else
        emit(joined);
}

// Joins the cells with "; ", so "a" and "b" give "a; b"; empty cells were never added. The outer
// row is saved because a table may stand in a cell, where the inner row's text becomes one piece
// of that cell.
void Walker::walkRow(const HTMLNode& element) {
    flush();
    std::optional<std::vector<std::string>> outerRow = std::move(row);
    row.emplace();
    walkChildren(element);
    flush();
    const std::vector<std::string> cells = std::move(*row);
    row = std::move(outerRow);
    if (cells.empty()) return;
    std::string joined;
    for (const std::string& text : cells) joined += (joined.empty() ? "" : "; ") + text;
    emit(joined);
}

void Walker::walkList(const HTMLNode& element, const std::string& elementName) {
    flush();
    // An item whose text has not begun still has its marker waiting; set aside here, it does not
    // land on the nested list's first item but on the text that follows the list.
    std::optional<std::string> outerMarker = std::move(marker);
    marker.reset();
    if (elementName == "ol")
        lists.emplace_back(orderedList(element));
    else
        lists.emplace_back(std::nullopt);
    walkChildren(element);
    flush();
    lists.pop_back();
    marker = std::move(outerMarker);
}

void Walker::walkItem(const HTMLNode& element) {
    flush();
    if (std::optional<OrderedList>& list = lists.back()) {
        // A `value` also resets the count: after `value="5"` the next item is 6, or 4 in a
        // reversed list.
        const std::int64_t number = counter(attribute("value", element)).value_or(list->next);
        marker = itemMarker(number, list->type) + " ";
        std::int64_t next = 0;
        // The count moves on before the children are walked, because a nested list may grow
        // `lists` and invalidate this reference. On overflow the number stays as it is.
        list->next = __builtin_add_overflow(number, list->step, &next) ? number : next;
    }
    walkChildren(element);
    flush();
    // An item without text drops its marker here but has used up its number.
    marker.reset();
}

void Walker::walkClosedDetails(const HTMLNode& element) {
    flush();
    for (const HTMLNode& child : element.children()) {
        if (child.kind() == HTMLNode::Kind::element && name(child) == "summary") {
            walk(child);
            break;
        }
    }
    flush();
}

// Shared by `walk`, `walkFlat` and `text`, so a heading leaves out the same elements as a
// paragraph does.
bool Walker::isSkipped(const HTMLNode& node) const {
    const std::string elementName = name(node);
    if (skipped().contains(elementName)) return true;
    if (elementName == "dialog" && !hasAttribute(node, "open")) return true;
    // The mere presence of `hidden` counts, whatever its value, while `aria-hidden` must read
    // "true".
    if (hasAttribute(node, "hidden")) return true;
    // The roles of the skipped nav, aside and footer, given to other elements.
    if (const std::optional<std::string> role = attribute("role", node)) {
        const std::string lowered = Unicode::lowercased(*role);
        if (lowered == "navigation" || lowered == "complementary" || lowered == "contentinfo") return true;
    }
    if (const std::optional<std::string> ariaHidden = attribute("aria-hidden", node);
        ariaHidden && Unicode::lowercased(*ariaHidden) == "true")
        return true;
    if (const std::optional<std::string> style = attribute("style", node); style && hidesElement(*style)) return true;
    return false;
}

std::string Walker::name(const HTMLNode& node) const {
    // The kept name comes first: a `nav` that `prepared` wrote as a `div` is still seen as `nav`.
    // The lookup compares lower-cased local names, so `nameAttribute` must be in lower case and
    // without a prefix.
    if (std::optional<std::string> kept = attribute(nameAttribute, node)) return Unicode::lowercased(*kept);
    return loweredLocalName(node);
}

std::string Walker::text(const HTMLNode& node) const {
    // Without recursion, for text nested however deep: a block's text is set
    // apart by a space on each side.
    struct Step {
        HTMLNode node;
        bool blockEnd = false;
    };
    std::string joined;
    std::vector<Step> steps{{node}};
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        if (step.blockEnd) {
            // The extra spaces are harmless to the heading, as its caller collapses the result:
            // "a", a line break and "b" give "a b".
            joined += ' ';
            continue;
        }
        if (step.node.kind() == HTMLNode::Kind::text) {
            joined += step.node.stringValue().value_or("");
            continue;
        }
        if (step.node.kind() != HTMLNode::Kind::element || isSkipped(step.node)) continue;
        if (blocks().contains(name(step.node))) {
            joined += ' ';
            steps.push_back({step.node, true});
        }
        const std::vector<HTMLNode> children = step.node.children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) steps.push_back({*child});
    }
    return joined;
}

// Without `qualified`, "lang" also matches "xml:lang"; with it, the full name decides and `name`
// is not used. The first match ends the search, even when it has no value.
std::optional<std::string> Walker::attribute(std::string_view name, const HTMLNode& node,
                                             std::optional<std::string_view> qualified) {
    if (node.kind() != HTMLNode::Kind::element) return std::nullopt;
    for (const HTMLNode& attribute : node.attributes()) {
        const bool matches = qualified ? Unicode::lowercased(attribute.name()) == *qualified
                                       : loweredLocalName(attribute) == name;
        if (!matches) continue;
        const std::optional<std::string> value = attribute.stringValue();
        if (!value) return std::nullopt;
        return trimmedSpacesAndTabs(*value);
    }
    return std::nullopt;
}

std::optional<std::int64_t> Walker::counter(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    std::string_view digits = *value;
    bool negative = false;
    // `from_chars` takes no "+", so the sign is removed by hand: "+7" gives 7, "-3" gives -3, and
    // a sign alone or "3a" gives none.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Digits too long for 64 bits fail here; those that fit are then held to a thousand million
    // either way.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) number = -number;
    if (number < -1'000'000'000 || number > 1'000'000'000) return std::nullopt;
    return number;
}

Walker::OrderedList Walker::orderedList(const HTMLNode& element) {
    const bool reversed = hasAttribute(element, "reversed");
    std::int64_t count = 0;
    for (const HTMLNode& child : element.children())
        if (loweredLocalName(child) == "li") ++count;
    OrderedList list;
    // A reversed list without `start` begins at the number of its direct `li` children, so three
    // items count 3, 2, 1.
    list.next = counter(attribute("start", element)).value_or(reversed ? count : 1);
    list.step = reversed ? -1 : 1;
    list.type = attribute("type", element).value_or("1");
    return list;
}

std::string Walker::itemMarker(std::int64_t number, std::string_view type) {
    std::string written;
    if ((type == "a" || type == "A") && number >= 1) {
        for (std::int64_t m = number; m > 0; m /= 26) {
            // Letters have no zero, so one is taken off before each division: 28 becomes 27,
            // giving "b" and leaving 1, which becomes 0 and gives "a", hence "ab". Likewise 26 is
            // "z" and 27 is "aa".
            --m;
            written.insert(written.begin(), static_cast<char>('a' + m % 26));
        }
        if (type == "A") written = upper(written);
    } else if ((type == "i" || type == "I") && number >= 1 && number <= 3999) {
        std::int64_t rest = number;
        for (const RomanNumeral& numeral : romanNumerals) {
            // Takes the largest value that still fits: 1994 gives "m", "cm", "xc" and "iv".
            // Numbers outside 1 to 3999 are written in digits, as are letter types below 1.
            while (rest >= numeral.value) {
                written += numeral.letters;
                rest -= numeral.value;
            }
        }
        if (type == "I") written = upper(written);
    } else {
        written = std::to_string(number);
    }
    return written + ".";
}

}  // namespace auren::HTMLReader
