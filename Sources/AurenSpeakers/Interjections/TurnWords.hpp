#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Export/TranscriptText.hpp"

namespace auren::ShortInterjections {

// The word texts of one transcript, each segment's word map made the first
// time a span asks for it (ShortInterjections::TurnWords). Reads the
// transcript it was made from, which must outlive it.
class TurnWords {
public:
    explicit TurnWords(const Transcript& transcript);
    TurnWords(Transcript&&) = delete;

    // The texts of the spans (TranscriptText::Segment::text), the empty ones
    // and those of unknown segments left out, joined with one space.
    std::string text(const std::vector<WordSpan>& spans);

private:
    std::unordered_map<std::string, const TranscriptSegment*> segments_;  // the first of each id
    std::unordered_map<std::string, TranscriptText::Segment> texts_;
};

}  // namespace auren::ShortInterjections
