/*
 * Wraps libxml2's tree so that the rest of the reader sees only small node views and owned
 * strings. `HTMLParsedPage::parse` builds the tree and owns it, `root` hands out the first view,
 * and `children` and `attributes` lead on from there. Views hold a bare pointer into the tree, so
 * none may be used after the page is destroyed.
 */
#include "AurenContent/HTML/HTMLNode.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>

namespace auren::HTMLReader {

namespace {

// Joins the namespace prefix and the name, so `localName` can cut at a colon whether the prefix
// came from the namespace or was part of the name itself.
std::string fullNameOf(const xmlNode* node) {
    if (node->name == nullptr) return {};
    std::string name(reinterpret_cast<const char*>(node->name));
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        return std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    return name;
}

}  // namespace

HTMLNode::Kind HTMLNode::kind() const noexcept {
    switch (node_->type) {
        case XML_ELEMENT_NODE: return Kind::element;
        // CDATA counts as text too; comments and the document node fall to `other`, which the
        // walker passes over.
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: return Kind::text;
        case XML_ATTRIBUTE_NODE: return Kind::attribute;
        default: return Kind::other;
    }
}

std::string HTMLNode::name() const { return fullNameOf(node_); }

std::string HTMLNode::localName() const {
    const std::string full = fullNameOf(node_);
    const std::size_t colon = full.rfind(':');
    // "xml:lang" gives "lang", but a name that ends in its colon, such as "a:", stays whole rather
    // than becoming empty.
    if (colon == std::string::npos || colon + 1 == full.size()) return full;
    return full.substr(colon + 1);
}

std::optional<std::string> HTMLNode::stringValue() const {
    // libxml2 allocates this string for the caller, so it is copied and then released with
    // `xmlFree`.
    xmlChar* content = xmlNodeGetContent(node_);
    if (content == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

std::vector<HTMLNode> HTMLNode::children() const {
    std::vector<HTMLNode> found;
    // Other node types may use `children` for something else, as an entity reference does for its
    // declaration, so they give an empty list.
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE &&
        node_->type != XML_HTML_DOCUMENT_NODE)
        return found;
    for (const xmlNode* child = node_->children; child != nullptr; child = child->next) found.emplace_back(child);
    return found;
}

std::vector<HTMLNode> HTMLNode::attributes() const {
    std::vector<HTMLNode> found;
    if (node_->type != XML_ELEMENT_NODE) return found;
    // `xmlAttr` begins with the same fields as `xmlNode`, type and name among them, which is what
    // makes this cast workable; `kind` then reports `attribute`.
    for (const xmlAttr* attribute = node_->properties; attribute != nullptr; attribute = attribute->next)
        found.emplace_back(reinterpret_cast<const xmlNode*>(attribute));
    return found;
}

void HTMLParsedPage::Free::operator()(_xmlDoc* document) const noexcept { xmlFreeDoc(document); }

std::optional<HTMLParsedPage> HTMLParsedPage::parse(std::string_view utf8) {
    // `htmlReadMemory` takes its length as an `int`, so a longer page is refused before the cast
    // could change its size.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // The text is UTF-8 already: naming it keeps the parser from reading the
    // page's own charset declaration again. XML_PARSE_HUGE lifts the parser's
    // depth limit (256), which would end the page at the element past it: the
    // walks over the tree go without recursion past their own limit.
    xmlDoc* document = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                      HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                          HTML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (document == nullptr) return std::nullopt;
    return HTMLParsedPage(document);
}

std::optional<HTMLNode> HTMLParsedPage::root() const {
    const xmlNode* root = xmlDocGetRootElement(document_.get());
    if (root == nullptr) return std::nullopt;
    return HTMLNode(root);
}

}  // namespace auren::HTMLReader
