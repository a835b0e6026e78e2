/*
 * Writes the blocks in the order the content holds them, two lines and a blank one each.
 */
#include "AurenSpeakers/Export/TextExport.hpp"

#include "AurenSpeakers/Export/ExportText.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren::TextExport {

std::string render(const ExportContent& content) {
    std::string text;
    for (const ExportBlock& block : content.blocks) {
        const std::string label = ExportText::singleLine(block.speakerLabel);
        // Tested after singleLine, so a label that it reduces to nothing also gets the fallback.
        text += label.empty() ? "Unknown speaker" : label;
        text += "  ";
        text += TimeFormat::compact(block.start);
        text += '\n';
        text += ExportText::singleLine(block.text);
        text += "\n\n";
    }
    return text;
}

}  // namespace auren::TextExport
