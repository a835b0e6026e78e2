#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What passes between the PDF reader and the book it makes of the pages.
namespace auren::PDFBookStructure {

// A run of small type inside a line (a raised reference mark).
struct SmallRun {
    // UTF-16 units from the start of the line's text.
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // The run's own text ("12", "*").
    std::string label{};

    bool operator==(const SmallRun&) const = default;
};

// One page as the PDF reader delivers it.
struct Page {
    // The page's whole text, cut into lines by PDFReader::lines.
    std::string text{};
    // A line's text (as PDFReader::lines gives it) to its font size in points.
    std::map<std::string, double> lineSizes{};
    // A line's text to one list of small runs per occurrence of that text on
    // the page, in reading order, each left to right.
    std::map<std::string, std::vector<std::vector<SmallRun>>> smallRuns{};

    bool operator==(const Page&) const = default;
};

// One entry of the PDF outline.
struct OutlineEntry {
    std::string label{};
    // The 0-based page index.
    std::int64_t page = 0;
    // The depth; a smaller value is nearer the root.
    std::int64_t level = 0;

    bool operator==(const OutlineEntry&) const = default;
};

// What a page is: read as text, left out, or endnotes.
enum class Role { body, skipped, notes };

// One footnote or endnote.
struct Note {
    std::string label{};
    std::string text{};

    bool operator==(const Note&) const = default;
};

// An assembled book: its paragraphs in reading order, and where each chapter
// of the outline begins.
struct Book {
    struct Chapter {
        // An index into `paragraphs`.
        std::int64_t paragraph = 0;
        std::string label{};

        bool operator==(const Chapter&) const = default;
    };
    std::vector<std::string> paragraphs{};
    std::vector<Chapter> chapters{};

    bool operator==(const Book&) const = default;
};

}  // namespace auren::PDFBookStructure
