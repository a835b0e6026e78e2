#pragma once

#include <string>

#include "AurenSpeakers/Export/ExportContent.hpp"

namespace auren::TextExport {

// The bytes of transcript.txt: for each speaker block its label (or
// "Unknown speaker"), two spaces and its compact start time, then its text on
// one line, then a blank line. No escaping; no blocks give no bytes.
std::string render(const ExportContent& content);

}  // namespace auren::TextExport
