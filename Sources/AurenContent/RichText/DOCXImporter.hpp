#pragma once

#include <cstdint>
#include <filesystem>

#include "AurenContent/RichText/StyledText.hpp"
#include "AurenContent/RichText/TextBudget.hpp"

namespace auren::DOCXImporter {

// A DOCX file as styled text: the paragraphs of word/document.xml (tables'
// too, text boxes' not) with their runs' sizes (w:sz) and weights (w:b)
// through the run's, the character style's and the paragraph style's
// properties and the document defaults; the header level of a built-in
// heading style ("heading N") or of an outline level, direct or through the
// style chain; list markers from numbering.xml (numFmt, lvlText) counted per
// list and level; the title and creator of docProps/core.xml. The document
// part is read as it is unpacked. Throws AurenError::invalidInput with a
// sentence naming no file when the archive or its document part cannot be
// read or the document passes one of `limits`.
StyledText styledText(const std::filesystem::path& url, const TextBudget::Limits& limits);

}  // namespace auren::DOCXImporter
