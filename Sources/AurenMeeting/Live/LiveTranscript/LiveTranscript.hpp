#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingMode.hpp"
#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveParagraph.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren {

// The paragraphs the live meeting view shows, made from what the live
// transcript reader gathered. Pure: nothing is read or written.
namespace LiveTranscript {

// A piece that starts more than this after the latest end of the paragraph
// before it begins a new paragraph.
inline constexpr double paragraphGapSeconds = 8;

// The finalized segments (reading order), the volatile segments of each
// track, the echo parameters (or none) and the live hints (file order) as
// paragraphs in display order: runs grouped by track, typed speaker name and
// time. Volatile words that a finalized segment of their track already
// covers are hidden, and so are microphone words that repeat the call's audio
// when echo parameters are given, and microphone words the call's echo mask
// judges echo when there is one (the user's own words heard over the call
// stay; words edited in review and words without times of their own are
// never hidden by it); a stretch of punctuation alone is never shown. Hints
// show at once: a speaker name on the final piece with exactly the hint's
// words, a corrected text in place of that piece's text.
std::vector<LiveParagraph> paragraphs(const std::vector<TranscriptSegment>& finals,
                                      const std::map<std::string, std::vector<TranscriptSegment>>& volatileSegments,
                                      const std::optional<AlignmentParameters>& echo,
                                      const std::vector<LiveHint>& hints,
                                      const std::optional<AcousticEchoMask>& echoMask = std::nullopt);

// The echo parameters of a meeting's live view: those speaker labelling uses
// for the meeting's mode, when they look for echo at all (a call); none for
// a meeting in person.
std::optional<AlignmentParameters> echoParameters(MeetingMode mode);

}  // namespace LiveTranscript

}  // namespace auren
