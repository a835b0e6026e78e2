#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Export/ExportBlock.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "AurenSpeakers/Export/ExportFormat.hpp"

namespace auren::TranscriptExporter {

// The export of a document in one format, from a fresh ExportContent; only
// the JSON format can fail, with the JSON writer's error.
std::string render(const ExportDocument& document, ExportFormat format);

// The speaker blocks of a document.
std::vector<ExportBlock> blocks(const ExportDocument& document);

// The text of the spans' words in the transcript, each cut from its
// segment's text, joined with one space.
std::string text(const std::vector<WordSpan>& spans, const Transcript& transcript);

// The first line transcript.md has for this title: "# " and the escaped
// title, without a line break.
std::string markdownHeading(std::string_view title);

}  // namespace auren::TranscriptExporter
