#include "AurenContent/HTML/HTMLDocument.hpp"

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/HTML/HTMLEncoding.hpp"
#include "AurenContent/HTML/HTMLMetadata.hpp"
#include "AurenContent/HTML/HTMLPreparation.hpp"
#include "AurenContent/HTML/HTMLWalker.hpp"
#include "AurenCore/Base/UUID.hpp"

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
    walker.walk(*root);
    walker.flush();
    const Metadata metadata(*root);
    std::optional<std::string> title;
    for (const ReadableDocument::Section& section : walker.builder.sections) {
        if (section.level != 1) continue;
        title = section.heading;
        break;
    }
    if (!title && metadata.title) title = collapse(*metadata.title);
    return ReadableDocument(title, metadata.author, metadata.language, std::move(walker.builder.sections));
}

}  // namespace auren::HTMLReader
