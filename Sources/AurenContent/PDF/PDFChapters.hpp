#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"

// The outline entries that are a book's chapters, where each heading stands
// on its page, and the chapter marks (U+100000 + k) that carry those places
// through the reflow into paragraph indexes.
namespace auren::PDFBookStructure {

struct ChapterPlace {
    std::int64_t page = 0;
    std::size_t line = 0;
    // The title key of the chapter's label.
    std::string name{};

    bool operator==(const ChapterPlace&) const = default;
};

// The chapters of the outline (none, or at least two).
std::vector<OutlineEntry> chapters(const std::vector<OutlineEntry>& outline, bool hasTitle);

struct TitleLines {
    // Just after the last line that spells the title.
    std::size_t end = 0;
    // The lines spell the whole title.
    bool whole = false;

    bool operator==(const TitleLines&) const = default;
};
// How far the lines from `start` spell the title key `key`.
TitleLines linesSaying(std::string_view key, std::size_t start, const PDFReader::PageLines& lines);

// Where each chapter's heading stands, in chapter order.
std::vector<ChapterPlace> chapterPlaces(const std::vector<OutlineEntry>& chapters,
                                        const std::vector<PDFReader::PageLines>& content);

// Puts each chapter's mark in front of its heading on body pages, with an
// empty line before and after the heading.
void markChapters(const std::vector<OutlineEntry>& chapters, std::vector<PDFReader::PageLines>& content,
                  const std::vector<Role>& roles);

// The paragraphs without their chapter marks, and where each chapter starts.
Book unmarkingChapters(const std::vector<std::string>& paragraphs, const std::vector<OutlineEntry>& chapters);

}  // namespace auren::PDFBookStructure
