#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace auren::HTMLReader {

// One node of a parsed page (libxml2's tree), as the walker reads it: its
// kind, names, text value, children and, on elements, attributes. A view:
// the page it comes from must outlive it.
class HTMLNode {
public:
    enum class Kind { element, text, attribute, other };

    explicit HTMLNode(const _xmlNode* node) noexcept : node_(node) {}

    Kind kind() const noexcept;
    // The full name, with its prefix ("xml:lang").
    std::string name() const;
    // The name after its prefix ("lang"); the full name when it has none.
    std::string localName() const;
    // The text of a text node or an attribute; the text of everything inside
    // an element. None when there is none.
    std::optional<std::string> stringValue() const;
    std::vector<HTMLNode> children() const;
    // An element's attributes in the order written; none on other nodes.
    std::vector<HTMLNode> attributes() const;

private:
    const _xmlNode* node_;
};

// A page parsed by libxml2's forgiving HTML parser: never from the network,
// without messages, nested however deep.
class HTMLParsedPage {
public:
    // None when the parser gives no document.
    static std::optional<HTMLParsedPage> parse(std::string_view utf8);

    // The root element, none when the document has none.
    std::optional<HTMLNode> root() const;

private:
    struct Free {
        void operator()(_xmlDoc* document) const noexcept;
    };
    explicit HTMLParsedPage(_xmlDoc* document) : document_(document) {}

    std::unique_ptr<_xmlDoc, Free> document_;
};

}  // namespace auren::HTMLReader
