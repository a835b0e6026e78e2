// What reading a large DOCX or ODT document costs and where it is refused:
// the parts are read as they are unpacked, so the heap a document takes
// follows its text, whatever its markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "Support/OfficeZip.hpp"
#include "Support/PeakAllocation.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace DocumentBoundsTests {

using testsupport::PeakAllocation;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeZip;
using DocumentType = RichTextReader::DocumentType;

const std::string wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const std::string odtNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")";

// `count` copies of `element` as the whole body of a DOCX or an ODT file:
// the archive's entries.
std::vector<std::pair<std::string, std::string>> entries(DocumentType type, const std::string& element,
                                                         std::size_t count) {
    std::string body;
    body.reserve(element.size() * count);
    for (std::size_t i = 0; i < count; ++i) body += element;
    if (type == DocumentType::officeOpenXML) {
        return {{"word/document.xml",
                 "<w:document xmlns:w=\"" + wordNamespace + "\"><w:body>" + body + "</w:body></w:document>"}};
    }
    return {{"content.xml", "<office:document-content" + odtNamespaces + "><office:body><office:text>" + body +
                                "</office:text></office:body></office:document-content>"}};
}

std::string extension(DocumentType type) { return type == DocumentType::officeOpenXML ? ".docx" : ".odt"; }

std::size_t textBytes(const ReadableDocument& document) {
    std::size_t bytes = 0;
    for (const ReadableDocument::Section& section : document.sections) {
        bytes += section.heading.value_or("").size();
        for (const std::string& paragraph : section.paragraphs) bytes += paragraph.size();
    }
    return bytes;
}

struct Bomb {
    const char* name;
    DocumentType type;
    std::string element;
    std::size_t count;
};

// Bodies of a few MiB each, as markup-heavy as a word processor's and more:
// many short paragraphs, long ones, paragraphs of one-letter runs, and empty
// paragraphs with no text at all. Read whole, each costs at most twice
// its text and 160 bytes a paragraph, plus 4 MiB (parsed whole, as they once
// were, they took about fifty times their markup).
TEST(DocumentBounds, LargePartsAreReadWithinAFewTimesTheirText) {
    if (!PeakAllocation::available()) GTEST_SKIP() << "the heap is counted only in a sanitized build";
    const std::string sentence = "A sentence of the long paragraph, said once more. ";
    std::string longRuns;
    for (int i = 0; i < 40; ++i) longRuns += sentence;
    std::string letters, spans;
    for (int i = 0; i < 20; ++i) {
        letters += "<w:r><w:t>x</w:t></w:r>";
        spans += "<text:span>x</text:span>";
    }
    const std::vector<Bomb> bombs = {
        {"short paragraphs", DocumentType::officeOpenXML, "<w:p><w:r><w:t>Item.</w:t></w:r></w:p>", 150'000},
        {"long paragraphs", DocumentType::officeOpenXML, "<w:p><w:r><w:t>" + longRuns + "</w:t></w:r></w:p>", 2'000},
        {"one-letter runs", DocumentType::officeOpenXML, "<w:p>" + letters + "</w:p>", 8'000},
        {"empty paragraphs", DocumentType::officeOpenXML, "<w:p><w:pPr/><w:r><w:t></w:t></w:r></w:p>", 150'000},
        {"short ODT paragraphs", DocumentType::openDocument, "<text:p>Item.</text:p>", 150'000},
        {"long ODT paragraphs", DocumentType::openDocument, "<text:p>" + longRuns + "</text:p>", 2'000},
        {"one-letter ODT spans", DocumentType::openDocument, "<text:p>" + spans + "</text:p>", 8'000},
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        TemporaryFolder folder;
        const auto url = folder / ("bomb" + extension(bomb.type));
        const auto parts = entries(bomb.type, bomb.element, bomb.count);
        writeZip(url, parts);
        std::size_t text = 0;
        std::size_t paragraphs = 0;
        const auto peak = PeakAllocation::during([&] {
            const ReadableDocument document = RichTextReader::document(url, bomb.type, SystemEnv::host());
            text = textBytes(document);
            for (const ReadableDocument::Section& section : document.sections) paragraphs += section.paragraphs.size();
        });
        EXPECT_GT(parts.front().second.size(), std::size_t{3} << 20);
        EXPECT_LE(*peak, 2 * text + 160 * paragraphs + (std::size_t{4} << 20))
            << "text " << text << ", paragraphs " << paragraphs << ", part " << parts.front().second.size();
    }
}

// Past the request's bounds a document is refused with one sentence naming
// the file and the bound: its text, its paragraphs with text (blank ones are
// not counted), a part read whole beside the text.
TEST(DocumentBounds, DocumentsPastTheBoundsAreRefusedNamingTheFileAndTheBound) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        DocumentType type;
        std::vector<std::pair<std::string, std::string>> parts;
        std::string expected;
    };
    auto styled = entries(DocumentType::officeOpenXML, "<w:p><w:r><w:t>Item.</w:t></w:r></w:p>", 3);
    styled.emplace_back("word/styles.xml", "<w:styles xmlns:w=\"" + wordNamespace + "\">" +
                                               std::string((std::size_t{8} << 20) + 1, ' ') + "</w:styles>");
    auto odtStyled = entries(DocumentType::openDocument, "<text:p>Item.</text:p>", 3);
    odtStyled.emplace_back("styles.xml", std::string((std::size_t{8} << 20) + 1, ' '));
    const std::vector<Case> cases = {
        {"text", DocumentType::officeOpenXML,
         entries(DocumentType::officeOpenXML, "<w:p><w:r><w:t>" + std::string(1'000, 'x') + "</w:t></w:r></w:p>", 20),
         "Could not read big.docx: The document's text is longer than 16384 bytes."},
        {"ODT text", DocumentType::openDocument, entries(DocumentType::openDocument, "<text:p>" + std::string(1'000, 'x') + "</text:p>", 20),
         "Could not read big.odt: The document's text is longer than 16384 bytes."},
        {"paragraphs", DocumentType::officeOpenXML,
         entries(DocumentType::officeOpenXML, "<w:p/><w:p><w:r><w:t>1</w:t></w:r></w:p>", 101),
         "Could not read big.docx: The document has more than 100 paragraphs."},
        {"ODT paragraphs", DocumentType::openDocument, entries(DocumentType::openDocument, "<text:p/><text:p>1</text:p>", 101),
         "Could not read big.odt: The document has more than 100 paragraphs."},
        {"styles", DocumentType::officeOpenXML, styled,
         "Could not read big.docx: The document is too large: word/styles.xml holds more than 8 MiB."},
        {"ODT styles", DocumentType::openDocument, odtStyled,
         "Could not read big.odt: The document is too large: styles.xml holds more than 8 MiB."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto url = folder / ("big" + extension(test.type));
        writeZip(url, test.parts);
        const RichTextReader::ImportRequest request{
            .url = url, .type = test.type, .textLimit = 16'384, .paragraphLimit = 100};
        EXPECT_EQ(thrownMessage([&] { RichTextReader::document(request, SystemEnv::host()); }), test.expected);
    }
    // At the bounds a document is read.
    writeZip(folder / "full.docx",
             entries(DocumentType::officeOpenXML, "<w:p/><w:p><w:r><w:t>0123456789</w:t></w:r></w:p>", 100));
    const RichTextReader::ImportRequest full{
        .url = folder / "full.docx", .type = DocumentType::officeOpenXML, .textLimit = 1'000, .paragraphLimit = 100};
    EXPECT_EQ(RichTextReader::document(full, SystemEnv::host()).sections.front().paragraphs.size(), 100u);
}

}  // namespace DocumentBoundsTests
}  // namespace auren
