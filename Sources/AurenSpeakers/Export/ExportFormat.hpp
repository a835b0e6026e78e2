#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// The formats a transcript is exported in. The raw value is also the export
// file's extension (transcript.md, transcript.json, transcript.txt); a format
// is made only from one of the three raw values, in lower case.
enum class ExportFormat { md, json, txt };

constexpr std::array<EnumCase<ExportFormat>, 3> enumCases(ExportFormat) {
    return {{{ExportFormat::md, "md"}, {ExportFormat::json, "json"}, {ExportFormat::txt, "txt"}}};
}

}  // namespace auren
