#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/Reading/ReadableDocument.hpp"

namespace auren {

// What is spoken of a readable document: a segment for the title when the
// document's first line does not already name it, then one per section, each
// one text of its heading and paragraphs; and that text cut into parts small
// enough for one synthesis call, placed by UTF-16 offsets in the whole text.
struct ReadingScript {
    struct Segment {
        // The chapter this segment starts: the section's heading; absent for
        // the title and for a section without a heading.
        std::optional<std::string> chapter{};
        // The heading, if any, and the paragraphs, joined with a blank line.
        std::string text{};

        bool operator==(const Segment&) const = default;
    };

    struct Part {
        // Among all the parts, from 0.
        std::int64_t index = 0;
        // Where the part starts in the script's `text` and how long it is,
        // in UTF-16 units.
        std::int64_t offset = 0;
        std::int64_t length = 0;
        std::string text{};
        // The segment's chapter, on the segment's first part only.
        std::optional<std::string> chapter{};
        bool startsSegment = false;

        bool operator==(const Part&) const = default;
    };

    // What stands between two segments in `text`.
    static constexpr std::string_view segmentSeparator = "\n\n";

    std::vector<Segment> segments{};
    // The document's title, whether or not it has a segment of its own.
    std::optional<std::string> title{};

    ReadingScript() = default;
    explicit ReadingScript(const ReadableDocument& document);

    // The segments' texts joined with the separator.
    std::string text() const;

    // Each segment cut by the semantic chunker into parts of at most
    // `maxUTF16Units`, with offsets into `text`. A segment that gives no part
    // still counts, with its separator, in the offsets of those after it.
    std::vector<Part> parts(std::int64_t maxUTF16Units) const;

    bool operator==(const ReadingScript&) const = default;
};

}  // namespace auren
