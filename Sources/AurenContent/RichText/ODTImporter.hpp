#pragma once

#include <cstdint>
#include <filesystem>

#include "AurenContent/RichText/StyledText.hpp"

namespace auren::ODTImporter {

// An ODT file as styled text: the paragraphs and headings of content.xml's
// text body (in lists, tables and sections; frames, notes and annotations
// left out) with their spans' sizes (fo:font-size, percentages of the parent
// too) and weights (fo:font-weight) through the span's and the paragraph's
// style chains and the default paragraph style; a heading's outline level;
// list markers from the list styles (number format, prefix, suffix, levels
// shown, bullets) counted per list and level; the title and initial creator
// of meta.xml. Throws AurenError::invalidInput with a sentence naming no file
// when the archive or content.xml cannot be read or an entry holds more than
// `entryLimit`.
StyledText styledText(const std::filesystem::path& url, std::uint64_t entryLimit);

}  // namespace auren::ODTImporter
