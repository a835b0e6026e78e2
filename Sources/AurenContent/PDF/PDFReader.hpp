#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"
#include "AurenContent/PDF/PDFStyledPage.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"

// A PDF file read like the book or article it holds: pages turned into
// page records with their line sizes and small reference runs, the book
// made of them, its chapters as sections, a byline.
namespace auren::PDFReader {

// The PDF at `path` (through poppler): AurenError::invalidInput when it is
// no readable PDF, is password-protected or has no text;
// CancellationError when `stop` is requested.
ReadableDocument document(const std::string& path, std::stop_token stop);

struct BookPages {
    std::vector<PDFBookStructure::Page> pages;
    double bodySize = 0;
};
// The page records of the pages' styled text (none for a page without
// text) and the body size: the font size most of the text is set in.
BookPages bookPages(const std::vector<std::optional<StyledPage>>& pages, std::stop_token stop);

struct StyledLine {
    std::string text;
    double size = 0;
    std::vector<PDFBookStructure::SmallRun> small;
};
// One line of a page: its text trimmed, its dominant size, its small runs
// of reference marks. `range` is the line's UTF-16 range in the page text.
StyledLine styledLine(const StyledPage& page, std::pair<std::size_t, std::size_t> range, double bodySize);

// A declared title without a word processor's "Microsoft Word - " prefix
// and file suffix.
std::string cleanTitle(std::string_view title);

// The book as a document: front matter, then one level-2 section a chapter.
ReadableDocument document(const PDFBookStructure::Book& book, const std::optional<std::string>& declaredTitle,
                          const std::optional<std::string>& author);
// Paragraphs as a document, headings found among them.
ReadableDocument documentFromParagraphs(const std::vector<std::string>& paragraphs,
                                        const std::optional<std::string>& declaredTitle,
                                        const std::optional<std::string>& author);

}  // namespace auren::PDFReader
