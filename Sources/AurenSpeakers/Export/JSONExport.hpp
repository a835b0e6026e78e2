#pragma once

#include <cstddef>
#include <string>

#include "AurenSpeakers/Export/ExportContent.hpp"

namespace auren::JSONExport {

// The bytes of transcript.json: the TranscriptFile of the content,
// pretty-printed with sorted keys and unescaped slashes, every non-finite
// number anywhere in it written as null, followed by one line feed. Throws
// JSONEncodingError for text that is not UTF-8.
std::string render(const ExportContent& content);

// The same bytes, or the same error, as `render`, with the turns encoded in
// `parts` runs of consecutive turns side by side, each on a thread of its
// own; no more parts than turns. One part is `render`.
std::string renderInParts(const ExportContent& content, std::size_t parts);

// How many parts a long meeting's `turns` are worth on `cores` cores: one per
// 256 turns, at most four, at most one per core, at least one.
std::size_t partsFor(std::size_t turns, std::size_t cores) noexcept;

}  // namespace auren::JSONExport
