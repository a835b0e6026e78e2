#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "AurenMeeting/Model/SessionModel/MeetingSummaryLine.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What a summary prompt shows of a meeting's speakers: its lines, each with
// the name shown for who spoke, and the people known to be in it. The
// summary key is a digest of exactly this, so the export files (which check
// the key) and the summariser (Summary/MeetingSummarySource.hpp) share it.
struct MeetingPromptSpeakers {
    std::vector<MeetingSummaryLine> lines;
    std::vector<std::string> people;

    bool operator==(const MeetingPromptSpeakers&) const = default;
};

namespace MeetingSummarySource {

// The longest speaker or person name in a summary prompt.
inline constexpr std::size_t maximumNameCharacters = 40;
inline constexpr std::size_t maximumNameBytes = 160;

// The names of the meeting's people: every projected speaker with at least
// one turn and either a typed name or an effective linked person, the one
// who talked longest first (a talk time that is not a number counts as 0;
// equal times keep the projection's order), each name once, the first
// occurrence kept. Never fails.
std::vector<std::string> people(const SpeakerProjection& projection);

// A name fit for a prompt: its words joined with single spaces; a name over
// 40 characters or 160 bytes becomes its first 39 characters (fewer when
// they pass 157 bytes) followed by "…".
std::string shortName(std::string_view name);

// The prompt's lines and people. The projection counts only when it labels
// the document's transcript. Without one, microphone blocks show `selfName`
// when the computer's audio was recorded too, else "Someone", and system
// audio blocks "Others"; unknown speakers are always "Someone"; a speaker
// the channel alone named (no typed name, no person) shows `selfName`.
MeetingPromptSpeakers promptSpeakers(const ExportDocument& document, const std::string& selfName);

}  // namespace MeetingSummarySource

}  // namespace auren
