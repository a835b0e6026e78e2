#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Session/GapReason.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/ExportSummary.hpp"

namespace auren::MarkdownExport {

// The bytes of transcript.md: title heading, meeting details, the summary
// when there is one, then speaker paragraphs with gap and marker lines in
// time order. Every text from the meeting is put on one line and escaped so
// that it shows as literal text. Never fails.
std::string render(const ExportContent& content);

// A meeting name as the top heading's text (after "# "): on one line,
// escaped, "Meeting" when nothing is left, a closing number sign escaped.
std::string title(std::string_view name);

// The start of one paragraph (already on one line and escaped) escaped so
// that it does not read as a heading, list item, quote, code fence,
// thematic break or link definition.
std::string escapeParagraphStart(std::string_view text);

// "## Summary" with the summary text, key points, action items and the
// note on who wrote it.
std::string summarySection(const ExportSummary& summary);

// The words of a gap line for its reason and the track it is on ("mic",
// "system"); a gap of no one track (absent, or another name) gets words that
// name none.
std::string gapText(const GapReason& reason, const std::optional<std::string>& track);

// The date ("2024-01-14") and the time of day ("22:30") of `date` in the
// Gregorian calendar of the IANA zone `timeZone`; an unknown zone is UTC.
std::pair<std::string, std::string> localDateAndTime(Date date, std::string_view timeZone);

}  // namespace auren::MarkdownExport
