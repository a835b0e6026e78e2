/*
 * Parses a whole XML part into a libxml2 tree and answers XPath queries and simple node questions
 * about it. The constructor builds the tree and one XPath context with the caller's prefixes;
 * select() and text() set that context's node before they evaluate, and first() goes through
 * select(). Nodes and string views handed out point into the tree, so they must not be used after
 * the object is gone, while strings are copies. The static helpers need just a node and work
 * without the context.
 */
#include "AurenContent/RichText/OfficeXML.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

const xmlChar* officeXMLName(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Frees the XPath result on every way out of a query, the early returns included.
struct OfficeXPathResult {
    xmlXPathObjectPtr object;
    ~OfficeXPathResult() {
        if (object != nullptr) ::xmlXPathFreeObject(object);
    }
};

}  // namespace

OfficeXML::OfficeXML(std::string_view bytes, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& namespaces) {
    // libxml2 takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw AurenError::invalidInput(name + " is too large to read.");
    }
    document_ = ::xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document_ == nullptr || ::xmlDocGetRootElement(document_) == nullptr) {
        // The destructor does not run when the constructor throws, so the tree is freed here, as
        // it is again below when no context can be made.
        if (document_ != nullptr) ::xmlFreeDoc(document_);
        document_ = nullptr;
        throw AurenError::invalidInput(name + " is not well-formed XML.");
    }
    xpath_ = ::xmlXPathNewContext(document_);
    if (xpath_ == nullptr) {
        ::xmlFreeDoc(document_);
        throw AurenError::invalidInput(name + " could not be searched.");
    }
    // Expressions use these prefixes, which are matched by URI; the document may use other
    // prefixes for the same namespaces.
    for (const auto& [prefix, uri] : namespaces) {
        ::xmlXPathRegisterNs(xpath_, officeXMLName(prefix.c_str()), officeXMLName(uri.c_str()));
    }
}

OfficeXML::~OfficeXML() {
    // The context refers to the document, so it goes first.
    if (xpath_ != nullptr) ::xmlXPathFreeContext(xpath_);
    if (document_ != nullptr) ::xmlFreeDoc(document_);
}

std::vector<OfficeXML::Node> OfficeXML::select(const std::string& expression, Node context) const {
    // The context is shared and changed even though the method is const, so calls on one object
    // must not overlap. Setting the node each time keeps an earlier call's starting point from
    // leaking into this one.
    xpath_->node = context != nullptr ? context : reinterpret_cast<xmlNodePtr>(document_);
    const OfficeXPathResult result{::xmlXPathEvalExpression(officeXMLName(expression.c_str()), xpath_)};
    std::vector<Node> nodes;
    if (result.object == nullptr || result.object->type != XPATH_NODESET || result.object->nodesetval == nullptr) {
        return nodes;
    }
    const xmlNodeSetPtr set = result.object->nodesetval;
    nodes.reserve(static_cast<std::size_t>(set->nodeNr));
    // Only the pointers are copied; element and attribute nodes stay with the document when the
    // result is freed.
    for (int i = 0; i < set->nodeNr; ++i) nodes.push_back(set->nodeTab[i]);
    return nodes;
}

std::optional<OfficeXML::Node> OfficeXML::first(const std::string& expression, Node context) const {
    // Evaluates the full selection even though one node is wanted, which counts for broad
    // expressions over large parts.
    const std::vector<Node> nodes = select(expression, context);
    if (nodes.empty()) return std::nullopt;
    return nodes.front();
}

// XPath's string() takes the first node of a node set, so with several matches only the first
// one's text comes back.
std::optional<std::string> OfficeXML::text(const std::string& expression, Node context) const {
    xpath_->node = context != nullptr ? context : reinterpret_cast<xmlNodePtr>(document_);
    const OfficeXPathResult result{
        ::xmlXPathEvalExpression(officeXMLName(("string(" + expression + ")").c_str()), xpath_)};
    if (result.object == nullptr || result.object->type != XPATH_STRING || result.object->stringval == nullptr) {
        return std::nullopt;
    }
    std::string value(reinterpret_cast<const char*>(result.object->stringval));
    // string() gives an empty text for no match too, so a missing attribute and an empty one look
    // the same here. attribute() tells them apart.
    if (value.empty()) return std::nullopt;
    return value;
}

std::string_view OfficeXML::localName(Node node) {
    if (node == nullptr || node->name == nullptr) return {};
    return reinterpret_cast<const char*>(node->name);
}

std::string_view OfficeXML::namespaceURI(Node node) {
    if (node == nullptr || node->ns == nullptr || node->ns->href == nullptr) return {};
    return reinterpret_cast<const char*>(node->ns->href);
}

std::optional<std::string> OfficeXML::attribute(Node node, const char* uri, const char* name) {
    // libxml2 returns an allocated copy, which is freed once it is in the string.
    xmlChar* value = ::xmlGetNsProp(node, officeXMLName(name), officeXMLName(uri));
    if (value == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    ::xmlFree(value);
    return text;
}

// Joins the text of all descendants, not just of direct children.
std::string OfficeXML::content(Node node) {
    xmlChar* value = ::xmlNodeGetContent(node);
    if (value == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(value));
    ::xmlFree(value);
    return text;
}

// Direct children only; the node must not be null. Text, comments and processing instructions are
// left out.
std::vector<OfficeXML::Node> OfficeXML::children(Node node) {
    std::vector<Node> nodes;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) nodes.push_back(child);
    }
    return nodes;
}

std::vector<OfficeXML::Node> OfficeXML::elementsAndText(Node node) {
    std::vector<Node> nodes;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        // Whitespace between elements counts as text and is kept, since the parser is not told to
        // drop it.
        if (child->type == XML_ELEMENT_NODE || isText(child)) nodes.push_back(child);
    }
    return nodes;
}

bool OfficeXML::isText(Node node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

}  // namespace auren
