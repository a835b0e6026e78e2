#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"

// A PDF's pages made a book: furniture removed, page roles found, footnotes
// and endnotes paired with their references and read after the sentences
// that cite them, chapters found, and the text reflowed into paragraphs.
namespace auren::PDFBookStructure {

struct BookRequest {
    const std::vector<Page>& pages;
    // The markers already made (the reader passes none).
    std::vector<std::string> markers{};
    const std::vector<OutlineEntry>& outline;
    double bodySize = 0;
    // The document declares a title.
    bool hasTitle = false;
};

// CancellationError when `stop` is requested.
Book book(const BookRequest& request, std::stop_token stop);

// "By " and the author, when the author is a name that the first 8 pages
// print as whole words; none otherwise.
std::optional<std::string> byline(const std::optional<std::string>& author, const std::vector<std::string>& pages);

}  // namespace auren::PDFBookStructure
