#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphJoin.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphSplit.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// How a meeting's turns are grouped into the paragraphs a reader sees.
namespace ReviewParagraphs {

// The gap between one speaker's turns that starts a new paragraph.
inline constexpr double gapSeconds = 3.0;

// One pass over `turns` in their order. A turn joins the current paragraph
// only when it has the same speaker as the paragraph's first turn (no
// speaker equals no speaker) and, by the first rule that applies: it is in
// `joins` (joined); it has no speaker and another track than the
// paragraph's last turn (new); its ID contains "/", as split turns' IDs do
// (new); it is in `breaks` (new); its start lies less than `gap` after the
// paragraph's furthest end so far, both finite (joined); otherwise new.
std::vector<ReviewParagraph> group(const std::vector<ProjectedTurn>& turns, const std::set<std::string>& breaks,
                                   const std::set<std::string>& joins, double gap);

// The paragraph playing at `time`: among those with start <= time < end, the
// one that starts last (the later one on equal starts).
std::optional<std::size_t> index(double time, const std::vector<ReviewParagraph>& paragraphs);

// The word playing at `time`, counted across the paragraph; `starts` holds
// each turn's word start times by turn ID (a turn without an entry has no
// words). With the playing turn given (and in the paragraph) it is that
// turn's last word starting at most 0.01 s after `time`, so that before a
// later turn's first word the word before it plays; otherwise the last word
// of the turn that has started and ends last.
std::optional<std::size_t> playingWord(const ReviewParagraph& paragraph, const std::optional<std::string>& turnID,
                                       double time,
                                       const std::unordered_map<std::string, std::vector<double>>& starts);

// What a split click at the `at`-th word of the paragraph asks for; `words`
// holds each turn's word references by turn ID. Nothing at or before the
// first word and past the last.
std::optional<ReviewParagraphSplit> split(const ReviewParagraph& paragraph,
                                          const std::unordered_map<std::string, std::vector<WordRef>>& words,
                                          std::ptrdiff_t at);

// What joining `paragraph` to `previous`, the paragraph before it, asks for.
ReviewParagraphJoin join(const ReviewParagraph& paragraph, const ReviewParagraph& previous);

}  // namespace ReviewParagraphs

}  // namespace auren
