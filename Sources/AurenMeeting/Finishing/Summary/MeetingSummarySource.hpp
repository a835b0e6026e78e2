#pragma once

#include <string>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingPromptSpeakers.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryInput.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"

namespace auren {

// What the meeting summaries take from a meeting: the summariser's inputs
// here; the people, the prompt's speakers and short names, which the summary
// key shares, in SessionModel/MeetingPromptSpeakers.hpp.
namespace MeetingSummarySource {

// The summariser's input: the prompt's lines and people, the main language
// of the transcript and the recorded length.
MeetingSummaryInput input(const ExportDocument& document, const std::string& selfName);

// The language most of the transcript is in: the locale, unless the
// transcript lists two languages or more and another listed language has
// strictly more characters that are not white space (a segment without a
// language counts for the locale); equal counts keep the earlier of the
// locale and the listed languages in their order.
std::string mainLanguage(const Transcript& transcript);

}  // namespace MeetingSummarySource

}  // namespace auren
