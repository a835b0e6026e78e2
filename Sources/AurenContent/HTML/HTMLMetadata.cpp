/*
 * Gathers the language, title and author of a parsed page. The language comes from the root alone,
 * while a single walk over the elements fills in the title and collects author candidates by meta
 * name. The author is chosen only after that walk, because the order of authorNames decides and
 * not the order of the page.
 */
#include "AurenContent/HTML/HTMLMetadata.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "AurenContent/HTML/HTMLWalker.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HTMLReader {

namespace {

std::string loweredElementName(const HTMLNode& node) {
    std::string name = node.localName();
    if (name.empty()) name = node.name();
    return Unicode::lowercased(name);
}

void readMetadataOf(const HTMLNode& element, Metadata& metadata, std::map<std::string, std::string>& authors) {
    const std::string name = loweredElementName(element);
    // Once a title is held, a later one, such as that of an SVG drawing, does not replace it.
    if (name == "title" && !metadata.title) {
        metadata.title = element.stringValue();
    } else if (name == "meta") {
        if (const std::optional<std::string> metaName = Walker::attribute("name", element)) {
            const std::string lowered = Unicode::lowercased(*metaName);
            const bool gives = std::find(Metadata::authorNames.begin(), Metadata::authorNames.end(), lowered) !=
                               Metadata::authorNames.end();
            if (gives && !authors.contains(lowered)) {
                const std::string content = Unicode::trimmedWhitespace(Walker::attribute("content", element).value_or(""));
                // Blank content is not recorded, so a later meta of the same name can still supply
                // the author.
                if (!content.empty()) authors.emplace(lowered, content);
            }
        }
    }
}

// Every element in document order, without recursion: pages nest deeply.
void readMetadata(const HTMLNode& root, Metadata& metadata, std::map<std::string, std::string>& authors) {
    std::vector<HTMLNode> pending{root};
    while (!pending.empty()) {
        const HTMLNode element = pending.back();
        pending.pop_back();
        readMetadataOf(element, metadata, authors);
        const std::vector<HTMLNode> children = element.children();
        // The reversed push keeps the walk in document order, on which the first title and the
        // first content for each author name depend.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (child->kind() == HTMLNode::Kind::element) pending.push_back(*child);
    }
}

}  // namespace

Metadata::Metadata(const HTMLNode& root) {
    std::optional<std::string> lang;
    for (const HTMLNode& attribute : root.attributes()) {
        if (Unicode::lowercased(attribute.name()) == "lang") {
            lang = attribute.stringValue();
            break;
        }
    }
    // The walker's lookup is asked only when no attribute of the root matched by its lower-cased
    // name.
    if (!lang) lang = Walker::attribute("lang", root);
    if (lang) {
        std::string trimmed = Unicode::trimmedWhitespace(*lang);
        // A lang of nothing but white space leaves the language unset.
        if (!trimmed.empty()) language = std::move(trimmed);
    }
    std::map<std::string, std::string> authors;
    readMetadata(root, *this, authors);
    // The earliest listed name with content wins, even if its meta stands last in the page.
    for (const std::string_view name : authorNames) {
        if (const auto found = authors.find(std::string(name)); found != authors.end()) {
            author = found->second;
            break;
        }
    }
}

}  // namespace auren::HTMLReader
