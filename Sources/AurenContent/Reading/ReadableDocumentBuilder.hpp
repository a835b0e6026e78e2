#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/Reading/ReadableDocument.hpp"

namespace auren {

// The structured readers' way to a document: headings and paragraphs fed one
// at a time, each cleaned as it comes; the sections then go to the cleaning
// constructor.
struct ReadableDocument::Builder {
    std::vector<Section> sections{};

    // Starts a section with the cleaned text made one line (each line feed a
    // space) and the level held to 1-6; a text that cleans to nothing starts
    // none.
    void heading(std::string_view text, std::int64_t level);
    // Adds the cleaned text to the last section, to a new headless one of
    // level 0 when there is none yet; a text that cleans to nothing adds
    // nothing.
    void paragraph(std::string_view text);
    // The first section's heading when that section is a level-1 heading: a
    // candidate title.
    std::optional<std::string> leadingTitle() const;
};

}  // namespace auren
