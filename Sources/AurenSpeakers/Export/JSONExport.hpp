#pragma once

#include <string>

#include "AurenSpeakers/Export/ExportContent.hpp"

namespace auren::JSONExport {

// The bytes of transcript.json: the TranscriptFile of the content,
// pretty-printed with sorted keys and unescaped slashes, every non-finite
// number anywhere in it written as null, followed by one line feed. Throws
// JSONEncodingError for text that is not UTF-8.
std::string render(const ExportContent& content);

}  // namespace auren::JSONExport
