#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"

// Endnotes, an index or a bibliography that begin below the end of a chapter
// on the same page, cut out of that page by the outline.
namespace auren::PDFBookStructure {

// A block of lines cut from a page, and the first non-empty line of the
// page's body text that followed it (where it stood).
struct NotesBelowBlock {
    std::optional<std::string> before{};
    std::vector<std::string> lines{};

    bool operator==(const NotesBelowBlock&) const = default;
};

// Page index to the blocks of notes cut from that page, in page order.
using NotesBelow = std::map<std::int64_t, std::vector<NotesBelowBlock>>;

// The first line from `start` whose title key is the heading's, or its first
// words (a heading broken over two lines is found at its first line).
std::optional<std::size_t> headingLine(std::string_view title, const PDFReader::PageLines& lines, std::size_t start);

// Cuts the notes, index and bibliography sections that begin inside a page
// (and their run-on up to the next heading of the same or a higher level)
// out of the pages: notes are kept aside as blocks, the rest dropped.
NotesBelow takeBackMatterBelow(std::vector<PDFReader::PageLines>& content, const std::vector<OutlineEntry>& outline);

}  // namespace auren::PDFBookStructure
