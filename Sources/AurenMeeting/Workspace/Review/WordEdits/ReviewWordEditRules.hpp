#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

// The pure rules of a word edit the review makes: the text it shows for an
// edit, the words it takes in, and a text that always changes them.
struct ReviewWordEditRules {
    // The text of a word edit: "(restore of deleted words, segment <id>)"
    // for a restore, else the typed words joined with single spaces.
    static std::string typed(const TranscriptWordEdit::Request& request);
    // The range from the smallest to the largest word plus one, widened until
    // it cuts no sound fix of the segment; 0..<0 for no words.
    static HalfOpenRange takingInMarks(const std::vector<std::int64_t>& words, const TranscriptSegment& segment);
    // "x", or "y" when the words first..<end show as "x" (white space made
    // single spaces): a text that always changes them.
    static std::string placeholder(const TranscriptSegment& segment, std::int64_t first, std::int64_t end);
};

}  // namespace auren
