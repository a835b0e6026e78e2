#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"

namespace auren {

// Finding the fixes of an earlier transcript revision again in a new one.
// A transcript is rebuilt more than once (live corrections applied again to
// the words before fixes, word fixes run again), so each earlier fix, review
// revert and accepted word-list term is looked for by its text, its segment
// and its place in time, or, where the timings are estimated, its place among
// the heard words. Found ones are applied again or marked so that a later
// run does not fix that spot again. Pure functions over values; nothing here
// throws, logs or touches a file.
namespace WordFixStage {

// Where one current word of a segment stood among the heard words of that
// segment, in heard-word units: fractional where a fix turned k heard words
// into a different number of words.
struct WordOrigin {
    double start = 0;
    double end = 0;
    bool operator==(const WordOrigin&) const = default;
};

// Where a stretch of words lies, in seconds and in heard-word units, and how
// far off a match of it may lie to count as the same place.
struct FixLocation {
    double midpoint = 0;
    double tolerance = 0;
    double wordMidpoint = 0;
    double wordTolerance = 0;
    bool estimated = false;  // a word at either end had no timing of its own
    bool operator==(const FixLocation&) const = default;
};

// A correction, term or review revert of an earlier revision.
struct PriorFix {
    std::string segmentID;
    std::string heard;    // what was heard under the fix
    std::string visible;  // the text the fix shows
    TranscriptWordFixKind kind;
    FixLocation location;
    bool operator==(const PriorFix&) const = default;
};

// A review revert of an earlier revision: the user put the heard words back.
struct RevertedFix {
    std::string segmentID;
    std::string rejected;  // the fixed text the user turned down
    std::string visible;   // the text shown there now
    FixLocation location;
    bool operator==(const RevertedFix&) const = default;
};

// A word-list term that an earlier revision put in.
struct AcceptedTerm {
    std::string segmentID;
    std::string heard;    // the words heard before the fix
    std::string visible;  // the text shown there now
    FixLocation location;
    bool operator==(const AcceptedTerm&) const = default;
};

// One origin per effective word of the segment, following its fixes in word
// order; nothing when a fix overlaps another, names words that are not
// there, of a kind not known here, or records no heard word.
std::optional<std::vector<WordOrigin>> wordOrigins(const TranscriptSegment& segment);

// The corrections, terms and review reverts of every segment whose word
// origins exist, in segment and stored order; a fix whose words or heard
// count do not fit its segment is left out.
std::vector<PriorFix> priorFixes(const Transcript& transcript);
// The same, for review reverts only (none without a transcript).
std::vector<RevertedFix> reviewReverts(const std::optional<Transcript>& transcript);
// The same, for word-list terms only (none without a transcript).
std::vector<AcceptedTerm> acceptedTerms(const std::optional<Transcript>& transcript);

// Where a match in the working copy's text lies: over the words of the
// working copy finished into `segment`. Nothing when it covers no word or the
// working copy's fixes do not give word origins.
std::optional<FixLocation> location(const CorrectionList::Match& match, const WordFixes::Working& working,
                                    const TranscriptSegment& segment);

// `on` with the corrections, terms and review reverts of `from` applied again
// where each is found in the same segment near its earlier place (each used
// once, the nearest first; a spot already fixed is never chosen). `on`
// itself when nothing changed; else a new revision fixed from `on`, created
// at the wall clock of `env`.
Transcript preservingPriorFixes(const Transcript& from, const Transcript& on, const SystemEnv& env);

// A new revision of `transcript` (a new id, created at the wall clock of
// `env`, fixed from it) whose segments with working words are finished from
// them; the others are kept.
Transcript fixedRevision(const Transcript& transcript, const std::vector<std::optional<WordFixes::Working>>& working,
                         const SystemEnv& env);

// Adds a review-revert mark to `working` (one optional working copy per
// segment of `in`, same order) wherever a review revert of `from` is found
// again, so that no later replacement fixes that spot. Text and words stay.
void preserveReviewReverts(const std::optional<Transcript>& from, const Transcript& in,
                           std::vector<std::optional<WordFixes::Working>>& working);

// Whether two locations are close enough to be the same place, and how far
// apart they are: by heard-word position when either timing is estimated
// (allowance the larger word tolerance), else by time (the larger tolerance).
struct LocationDistance {
    double distance = 0;
    bool within = false;
};
LocationDistance distance(const FixLocation& earlier, const FixLocation& candidate);

}  // namespace WordFixStage

}  // namespace auren
