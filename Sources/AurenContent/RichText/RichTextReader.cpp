#include "AurenContent/RichText/RichTextReader.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <new>
#include <vector>

#include "AurenContent/Reading/PlainTextReader.hpp"
#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"
#include "AurenContent/RichText/DOCXImporter.hpp"
#include "AurenContent/RichText/DocConversion.hpp"
#include "AurenContent/RichText/ODTImporter.hpp"
#include "AurenContent/RichText/PandocImporter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::RichTextReader {

namespace {

// One non-blank paragraph while the document is read.
struct ParagraphRecord {
    std::string text;
    // The largest point size among its runs; 0 when no run has a font.
    double size = 0;
    // Every run has a bold font.
    bool bold = true;
    // The header level of its style, else 0.
    std::int64_t level = 0;
    // In a list, or starting with tab, marker, tab.
    bool listed = false;
};

// "^\t[^\s]{1,8}\t": a tab, one to eight characters that are not white space
// or line breaks, a tab.
bool startsWithTabbedMarker(std::string_view text) {
    if (text.empty() || text.front() != '\t') return false;
    std::size_t offset = 1;
    for (int count = 0; count <= 8; ++count) {
        const Scalars::Scalar scalar = Scalars::at(text, offset);
        if (scalar.length == 0) return false;
        if (scalar.value == '\t') return count >= 1;
        if (Unicode::isWhitespaceOrNewline(scalar.value) || count == 8) return false;
        offset += scalar.length;
    }
    return false;
}

bool holdsLetterOrNumber(std::string_view text) {
    return Scalars::any(text, [](char32_t c) { return Unicode::isLetter(c) || Unicode::isNumber(c); });
}

std::string_view trimmedOfMarkerPunctuation(std::string_view text) {
    const auto first = text.find_first_not_of(".()");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(".()") - first + 1);
}

// The list item's text with its marker in front, unless the marker is a
// bullet or the text already starts with it.
std::string numbered(const std::string& text, const std::string& listMarker) {
    const std::string marker = Unicode::trimmedSpacesAndTabs(listMarker);
    if (!holdsLetterOrNumber(marker)) return text;
    const std::string trimmed = Unicode::trimmedSpacesAndTabs(text);
    std::size_t wordEnd = 0;
    while (wordEnd < trimmed.size()) {
        const Scalars::Scalar scalar = Scalars::at(trimmed, wordEnd);
        if (Unicode::isWhitespaceOrNewline(scalar.value)) break;
        wordEnd += scalar.length;
    }
    const std::string_view word = std::string_view(trimmed).substr(0, wordEnd);
    if (trimmedOfMarkerPunctuation(word) == trimmedOfMarkerPunctuation(marker)) return text;
    const char32_t last = Scalars::before(marker, marker.size()).value;
    const bool endsInLetterOrNumber = Unicode::isLetter(last) || Unicode::isNumber(last);
    return marker + (endsInLetterOrNumber ? "." : "") + " " + trimmed;
}

// The point size set in the most text; 0 for an empty table. Of sizes with
// the same total, the smallest.
double bodySize(const std::map<double, std::size_t>& lengths) {
    double size = 0;
    std::size_t greatest = 0;
    for (const auto& [points, length] : lengths) {
        if (length > greatest) {
            greatest = length;
            size = points;
        }
    }
    return size;
}

// The heading level a record makes, 0 for a paragraph.
std::int64_t headingLevel(const ParagraphRecord& record, double body) {
    if (record.level >= 1) return record.level;
    if (record.listed) return 0;
    if (body <= 0 || !PlainTextReader::looksLikeTitle(record.text)) return 0;
    if (record.size >= 1.5 * body) return 1;
    if (record.size >= body + 2 || (record.bold && record.size >= body)) return 2;
    return 0;
}

StyledText importStyledText(const ImportRequest& request, const SystemEnv& env) {
    switch (request.type) {
        case DocumentType::rtf:
            return PandocImporter::rtf(request, env);
        case DocumentType::rtfd:
            return PandocImporter::rtfd(request, env);
        case DocumentType::officeOpenXML:
            return DOCXImporter::styledText(request.url, request.limits());
        case DocumentType::docFormat:
            return DocConversion::styledText(request, env);
        case DocumentType::openDocument:
            return ODTImporter::styledText(request.url, request.limits());
    }
    throw AurenError::invalidInput("The document type is unknown.");
}

// The paragraph's record, nothing for a blank one; its runs' lengths are
// counted by size.
std::optional<ParagraphRecord> recordOf(const StyledText::Paragraph& paragraph, std::map<double, std::size_t>& lengths) {
    ParagraphRecord record{.text = paragraph.text()};
    if (Unicode::isBlank(record.text)) return std::nullopt;
    record.listed = paragraph.listMarker.has_value() || startsWithTabbedMarker(record.text);
    if (paragraph.listMarker) record.text = numbered(record.text, *paragraph.listMarker);
    for (const StyledText::Run& run : paragraph.runs) {
        if (!run.pointSize) {
            record.bold = false;
            continue;
        }
        record.size = std::max(record.size, *run.pointSize);
        if (!run.bold) record.bold = false;
        lengths[*run.pointSize] += UTF16::units(run.text).size();
    }
    if (paragraph.headerLevel >= 1) record.level = paragraph.headerLevel;
    return record;
}

ReadableDocument documentOf(std::deque<ParagraphRecord> records, const std::map<double, std::size_t>& lengths,
                            const std::optional<std::string>& title, const std::optional<std::string>& author) {
    const double body = bodySize(lengths);
    ReadableDocument::Builder builder;
    // Each record is let go once the builder holds its text.
    for (; !records.empty(); records.pop_front()) {
        const ParagraphRecord& record = records.front();
        const std::int64_t level = headingLevel(record, body);
        if (level >= 1) {
            builder.heading(record.text, std::min<std::int64_t>(level, 6));
        } else {
            builder.paragraph(record.text);
        }
    }

    std::optional<std::string> documentTitle;
    if (title) {
        std::string trimmed = Unicode::trimmedWhitespace(*title);
        if (!trimmed.empty()) documentTitle = std::move(trimmed);
    }
    if (!documentTitle) documentTitle = builder.leadingTitle();
    return ReadableDocument(documentTitle, author, std::nullopt, std::move(builder.sections));
}

[[noreturn]] void failRead(const ImportRequest& request, std::string reason) {
    if (!reason.empty() && reason.back() != '.' && reason.back() != '!' && reason.back() != '?') reason += '.';
    std::filesystem::path name = request.url.filename();
    if (name.empty()) name = request.url.parent_path().filename();
    throw AurenError::invalidInput("Could not read " + name.string() + ": " + reason);
}

}  // namespace

ReadableDocument document(const StyledText& text, const std::optional<std::string>& title,
                          const std::optional<std::string>& author) {
    std::deque<ParagraphRecord> records;
    std::map<double, std::size_t> lengths;
    for (const StyledText::Paragraph& paragraph : text.paragraphs) {
        if (auto record = recordOf(paragraph, lengths)) records.push_back(std::move(*record));
    }
    return documentOf(std::move(records), lengths, title, author);
}

ReadableDocument document(const ImportRequest& request, const SystemEnv& env) {
    // A document too large for the memory left is refused like any other
    // that cannot be read.
    const std::string memory = "There is not enough memory to read it.";
    StyledText text;
    try {
        text = importStyledText(request, env);
    } catch (const AurenError& error) {
        failRead(request, error.what());
    } catch (const std::bad_alloc&) {
        failRead(request, memory);
    }
    try {
        // Each paragraph is let go once its record holds its text.
        std::deque<ParagraphRecord> records;
        std::map<double, std::size_t> lengths;
        while (!text.paragraphs.empty()) {
            if (auto record = recordOf(text.paragraphs.front(), lengths)) records.push_back(std::move(*record));
            text.paragraphs.pop_front();
        }
        return documentOf(std::move(records), lengths, text.title, text.author);
    } catch (const std::bad_alloc&) {
        failRead(request, memory);
    }
}

ReadableDocument document(const std::filesystem::path& url, DocumentType type, const SystemEnv& env) {
    return document(ImportRequest{.url = url, .type = type}, env);
}

}  // namespace auren::RichTextReader
