/*
 * Ties the export parts together: each call builds its own ExportContent or TranscriptText from
 * the arguments, passes it on and keeps nothing for the next call.
 */
#include "AurenSpeakers/Export/TranscriptExporter.hpp"

#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/JSONExport.hpp"
#include "AurenSpeakers/Export/MarkdownExport.hpp"
#include "AurenSpeakers/Export/TextExport.hpp"
#include "AurenSpeakers/Export/TranscriptText.hpp"

namespace auren::TranscriptExporter {

std::string render(const ExportDocument& document, ExportFormat format) {
    const ExportContent content(document);
    switch (format) {
        case ExportFormat::md: return MarkdownExport::render(content);
        case ExportFormat::json: return JSONExport::render(content);
        case ExportFormat::txt: return TextExport::render(content);
    }
    // Reached only when `format` holds a value that no case names; Markdown is then the fallback.
    return MarkdownExport::render(content);
}

std::vector<ExportBlock> blocks(const ExportDocument& document) { return ExportContent(document).blocks; }

std::string text(const std::vector<WordSpan>& spans, const Transcript& transcript) {
    return TranscriptText(transcript).text(spans);
}

// Uses MarkdownExport's own title function, so the rules for escaping and for an empty title stay
// in one place.
std::string markdownHeading(std::string_view title) { return "# " + MarkdownExport::title(title); }

}  // namespace auren::TranscriptExporter
