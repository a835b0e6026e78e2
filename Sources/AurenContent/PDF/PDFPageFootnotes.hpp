#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"

// Footnotes at the foot of a body page, and the small raised marks in its
// text that refer to them, made note markers.
namespace auren::PDFBookStructure {

struct PageFootnotesRequest {
    const Page& page;
    // The page's lines, its furniture removed.
    const PDFReader::PageLines& lines;
    // The labels of the references marked so far.
    const std::vector<std::string>& markers;
    double bodySize = 0;
    // The last note found on an earlier page.
    const std::optional<Note>& previous;
};

struct PageFootnotes {
    // The lines [start, end) the footnotes take; empty at the end without.
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<Note> notes{};
    // Text that continues the earlier page's last note.
    std::optional<std::string> carried{};

    bool operator==(const PageFootnotes&) const = default;
};

// The footnote block at the bottom of the page, split into notes.
PageFootnotes pageFootnotes(const PageFootnotesRequest& request);

struct MarkingRequest {
    // The page's lines, its footnote block removed.
    const PDFReader::PageLines& lines;
    const Page& page;
    double bodySize = 0;
};

// The page's lines with each small reference run made the note marker of
// the next number, its label appended to `markers`; a marker that begins a
// line goes to the end of the previous non-empty line (of this page, else of
// the nearest earlier page in `earlier`).
PDFReader::PageLines marked(const MarkingRequest& request, std::vector<std::string>& markers,
                            std::vector<PDFReader::PageLines>& earlier);

}  // namespace auren::PDFBookStructure
