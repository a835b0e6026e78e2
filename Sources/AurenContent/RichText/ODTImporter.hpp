#pragma once

#include <cstdint>
#include <filesystem>

#include "AurenContent/RichText/StyledText.hpp"
#include "AurenContent/RichText/TextBudget.hpp"

namespace auren::ODTImporter {

// An ODT file as styled text: the paragraphs and headings of content.xml's
// text body (in lists, tables and sections; frames, notes and annotations
// left out) with their spans' sizes (fo:font-size, percentages of the parent
// too) and weights (fo:font-weight) through the span's and the paragraph's
// style chains and the default paragraph style; a heading's outline level;
// list markers from the list styles (number format, prefix, suffix, levels
// shown, bullets) counted per list and level; the title and initial creator
// of meta.xml. content.xml and styles.xml are read as they are unpacked.
// Throws AurenError::invalidInput with a sentence naming no file when the
// archive or content.xml cannot be read or the document passes one of
// `limits`.
StyledText styledText(const std::filesystem::path& url, const TextBudget::Limits& limits);

}  // namespace auren::ODTImporter
