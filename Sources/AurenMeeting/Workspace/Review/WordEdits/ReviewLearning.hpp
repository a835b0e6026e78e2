#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"

namespace auren {

// The corrections a review's word edits teach. Pure: nothing here reads
// files, keeps state between calls or depends on time, and the same inputs
// give the same answers in the same order.
//
// Every word edit a review saved stands in the transcript as a fix of kind
// reviewEdit over the words typed, with what was heard there. An edit
// belongs to the first turn whose spans hold all its words; its context
// words come only from words that turn holds, in the same segment or, across
// a segment border, in the neighbouring span of that turn.
namespace ReviewLearning {

// What one edit teaches: the corrections (heard -> meant) to add.
using Teach = std::function<std::vector<Correction>(const ReviewWordEdit&)>;

// Text in its normal form: split at every white-space character (line breaks
// included), empty pieces dropped, joined with single spaces. White space
// alone gives the empty text.
std::string normalized(std::string_view text);

// The word edits the user made in review in `transcript`, in the order of
// its segments by start, then track (none counts as ""), then stored order.
// `turns` holds each turn's spans, in projection order; a turn's place in it
// is its identity. `base` is the revision `transcript` was fixed from: it is
// used only when its id is the transcript's fixedFrom and no two of its
// segments share an id; then the heard text of automatic corrections and
// terms is read from it. Nothing when two segments of `transcript` share an
// id. Edits in a segment whose positions cannot be trusted, or where a
// review edit touches a fix of a kind this version does not know, are left
// out, as are deleted ones, those no turn holds and those that changed only
// spacing. Adjacent edits held by one turn make one edit unless either
// changed only punctuation or letter case.
std::vector<ReviewWordEdit> edits(const Transcript& transcript, const std::vector<std::vector<WordSpan>>& turns,
                                  const std::optional<Transcript>& base);

// The corrections `teach` gives for the edits, in order; the first for a
// heard key (CorrectionList::key) wins across all edits. Deletions and edits
// whose meant text is white space are never taught; corrections with an
// empty key or meant text are dropped. Kept as `teach` returned them.
std::vector<Correction> corrections(const std::vector<ReviewWordEdit>& edits, const Teach& teach);

}  // namespace ReviewLearning

}  // namespace auren
