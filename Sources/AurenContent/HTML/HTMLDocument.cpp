/*
 * Turns an HTML page's bytes into titled sections with an author and a language. The bytes are
 * decoded, normalized, prepared and parsed, then one Walker gathers sections from the main parts,
 * or from the whole tree when there are none. Metadata is read from the root in either case, since
 * the head lies outside the main content. The attribute name made for each call goes to both the
 * preparation and the walker, so the two must receive the same one.
 */
#include "AurenContent/HTML/HTMLDocument.hpp"

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/HTML/HTMLEncoding.hpp"
#include "AurenContent/HTML/HTMLMetadata.hpp"
#include "AurenContent/HTML/HTMLPreparation.hpp"
#include "AurenContent/HTML/HTMLWalker.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HTMLReader {

namespace {

// "data-auren-" + a new UUID as 32 lower-case hexadecimal digits + "-tag".
std::string newNameAttribute() {
    std::string digits;
    for (const char c : newUUIDString()) {
        if (c == '-') continue;
        digits += c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c;
    }
    return "data-auren-" + digits + "-tag";
}

// The page's main content: its outermost `main` elements (or elements of
// the role "main") that are read at all, in page order; none when the page
// marks none. A saved web page keeps its banners, advertisements and site
// header outside of them.
std::vector<HTMLNode> htmlMainContent(const HTMLNode& root, const Walker& walker) {
    std::vector<HTMLNode> found;
    std::vector<HTMLNode> pending{root};
    while (!pending.empty()) {
        const HTMLNode node = pending.back();
        pending.pop_back();
        // Passing over a skipped element drops its whole subtree, so a main inside it is not
        // found.
        if (node.kind() != HTMLNode::Kind::element || walker.isSkipped(node)) continue;
        const std::optional<std::string> role = Walker::attribute("role", node);
        if (walker.name(node) == "main" || (role && Unicode::lowercased(*role) == "main")) {
            found.push_back(node);
            // The children are not searched: a main nested in this one would otherwise be walked
            // twice.
            continue;
        }
        const std::vector<HTMLNode> children = node.children();
        // Pushed last to first, so that the stack hands them back in page order.
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(*child);
    }
    return found;
}

}  // namespace

ReadableDocument document(std::string_view bytes) {
    const std::string nameAttribute = newNameAttribute();
    const std::string text = DocumentText::normalized(decodeKeepingMark(bytes));
    const std::string prepared = HTMLReader::prepared(text, nameAttribute);
    std::optional<HTMLParsedPage> page = HTMLParsedPage::parse(prepared);
    if (!page) page = HTMLParsedPage::parse("<html><body>" + prepared + "</body></html>");
    if (!page) return {};
    const std::optional<HTMLNode> root = page->root();
    if (!root) return {};

    Walker walker{.nameAttribute = nameAttribute};
    const std::vector<HTMLNode> content = htmlMainContent(*root, walker);
    if (content.empty()) {
        walker.walk(*root);
    } else {
        for (const HTMLNode& part : content) walker.walk(part);
    }
    // Comes once, after the last part and before the builder's sections are looked at.
    walker.flush();
    const Metadata metadata(*root);
    std::optional<std::string> title;
    // The title is picked before the sections are moved into the result below.
    for (const ReadableDocument::Section& section : walker.builder.sections) {
        if (section.level != 1) continue;
        title = section.heading;
        break;
    }
    if (!title && metadata.title) title = collapse(*metadata.title);
    return ReadableDocument(title, metadata.author, metadata.language, std::move(walker.builder.sections));
}

}  // namespace auren::HTMLReader
