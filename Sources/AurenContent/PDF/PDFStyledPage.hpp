#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace auren::PDFReader {

// A page's text with the font size of each stretch of it, as the PDF
// library lays it out: runs in order, covering the text, in UTF-16 units.
struct StyledPage {
    struct Run {
        std::size_t start = 0;
        std::size_t length = 0;
        // Points; 0 for text without a font.
        double size = 0;

        bool operator==(const Run&) const = default;
    };
    std::string text{};
    std::vector<Run> runs{};

    bool operator==(const StyledPage&) const = default;
};

}  // namespace auren::PDFReader
