#pragma once

#include <optional>
#include <vector>

#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveParagraph.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTranscriptReader.hpp"

namespace auren {

// One read of the live transcript for the view: volatile text while the
// meeting still runs, the saved transcript preferred once it is saved. The
// paragraphs are built only when the read changed what they are made of
// (the finals' revision, the volatile text, the live corrections or the
// meeting mode). Runs off the interface thread on the view's copy of the
// reader.
namespace LiveTranscriptPoll {

// Reads `reader` on; the new paragraphs, or none when nothing changed.
std::optional<std::vector<LiveParagraph>> read(LiveTranscriptReader& reader, LiveMeetingPhase phase);

}  // namespace LiveTranscriptPoll

}  // namespace auren
