#pragma once

#include <string_view>
#include <vector>

#include "AurenSpeakers/Scoring/ReferenceTurn.hpp"

namespace auren {

// The plain-text transcript the Otter service exports, read as reference
// turns. Each line is a header ("Name  1:02" or "Name  1:02:03": a name, two
// or more white-space characters, a time and nothing else), the service's
// attribution footer (skipped), or text whose words count for the latest
// turn. Lines end at any newline character; a leading byte-order mark is
// dropped.
namespace ReferenceTranscriptParser {

// The turns in file order, each ending where the next begins (the last one
// open); text before the first header is dropped. Never fails: text without
// a header gives no turns.
std::vector<ReferenceTurn> parse(std::string_view text);

}  // namespace ReferenceTranscriptParser

}  // namespace auren
