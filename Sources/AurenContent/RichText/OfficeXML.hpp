#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;

namespace auren {

// One XML part of an office document (document.xml, content.xml, ...)
// parsed by libxml2 without entities, external loads or the network, with
// XPath over it under the prefixes it is given.
class OfficeXML {
public:
    using Node = _xmlNode*;

    // Parses the part; throws AurenError::invalidInput "<name> is not
    // well-formed XML." when libxml2 refuses it.
    OfficeXML(std::string_view bytes, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& namespaces);
    ~OfficeXML();
    OfficeXML(const OfficeXML&) = delete;
    OfficeXML& operator=(const OfficeXML&) = delete;

    // The nodes `expression` selects, from `context` (the document when
    // none), in document order; none for an expression that fails.
    std::vector<Node> select(const std::string& expression, Node context = nullptr) const;
    // The first of them.
    std::optional<Node> first(const std::string& expression, Node context = nullptr) const;
    // The string value of `expression` (string(...)); nothing when empty.
    std::optional<std::string> text(const std::string& expression, Node context = nullptr) const;

    // The element's local name and namespace URI ("" without one).
    static std::string_view localName(Node node);
    static std::string_view namespaceURI(Node node);
    // The attribute of that namespace and local name.
    static std::optional<std::string> attribute(Node node, const char* namespaceURI, const char* name);
    // The text content of a node.
    static std::string content(Node node);
    // Element children in order.
    static std::vector<Node> children(Node node);
    // Element and text children (text, CDATA) in order.
    static std::vector<Node> elementsAndText(Node node);
    static bool isText(Node node);

private:
    _xmlDoc* document_ = nullptr;
    _xmlXPathContext* xpath_ = nullptr;
};

}  // namespace auren
