/*
 * Makes the script of a document: a segment for the title, unless the first line already names it,
 * then one for each section. parts() chunks each segment by itself and gives offsets into the
 * joined text that text() returns, so both must keep the same segment order and separator.
 */
#include "AurenContent/Reading/ReadingScript.hpp"

#include <unicode/utf8.h>

#include "AurenContent/Reading/SemanticChunker.hpp"
#include "AurenCore/Text/Joined.hpp"

namespace auren {

namespace {

// The document's first line: the first section's heading, else its first
// paragraph.
std::optional<std::string_view> scriptFirstLine(const ReadableDocument& document) {
    if (document.sections.empty()) return std::nullopt;
    const auto& first = document.sections.front();
    if (first.heading) return *first.heading;
    if (!first.paragraphs.empty()) return first.paragraphs.front();
    return std::nullopt;
}

// The text's length in UTF-16 units as TextOffsets counts it (an ill-formed
// sequence one unit), counted without its table of offsets, which takes
// eight bytes a byte of text.
std::int64_t scriptUTF16Length(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::int64_t units = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A character above U+FFFF takes a surrogate pair, so "a" and an emoji such as U+1F600
        // count three. U8_NEXT gives a negative value for an ill-formed sequence, which falls to
        // one unit.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

}  // namespace

ReadingScript::ReadingScript(const ReadableDocument& document) : title(document.title) {
    if (document.title) {
        const auto firstLine = scriptFirstLine(document);
        // A document whose title is also its first heading would otherwise have it read twice.
        if (!firstLine || !ReadableDocument::sameTitle(*document.title, *firstLine))
            segments.push_back(Segment{.chapter = std::nullopt, .text = *document.title});
    }
    for (const auto& section : document.sections) {
        std::vector<std::string_view> pieces;
        if (section.heading) pieces.emplace_back(*section.heading);
        for (const auto& paragraph : section.paragraphs) pieces.emplace_back(paragraph);
        segments.push_back(Segment{.chapter = section.heading, .text = joined(pieces, "\n\n")});
    }
}

std::string ReadingScript::text() const { return joined(segments, segmentSeparator, &Segment::text); }

std::vector<ReadingScript::Part> ReadingScript::parts(std::int64_t maxUTF16Units) const {
    std::vector<Part> result;
    std::int64_t base = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const Segment& segment = segments[s];
        // The separator stands between segments only. After a first segment of 5 units, the second
        // starts at 5 plus the separator's length.
        if (s > 0) base += scriptUTF16Length(segmentSeparator);
        const auto chunks = SemanticChunker::chunks(segment.text, maxUTF16Units);
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            // The index runs on across segments, while the chapter goes to a segment's first chunk
            // alone, so a long section announces it once.
            result.push_back(Part{
                .index = static_cast<std::int64_t>(result.size()),
                .offset = base + chunks[c].offset,
                .length = chunks[c].length,
                .text = chunks[c].text,
                .chapter = c == 0 ? segment.chapter : std::nullopt,
                .startsSegment = c == 0,
            });
        }
        // Advances by the whole segment rather than by the chunks' lengths, so text between chunks
        // cannot shift the segments that follow.
        base += scriptUTF16Length(segment.text);
    }
    return result;
}

}  // namespace auren
