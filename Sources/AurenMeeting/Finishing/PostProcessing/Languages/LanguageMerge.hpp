#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/BesideRelease.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageScorer.hpp"

// One transcript of a meeting from several, one per language: the meeting is
// cut, track by track, into fixed windows; each window takes the language
// whose words fit it best, the choices are smoothed so that one odd window
// does not switch the language, microphone windows that are mostly echo of the
// system audio follow the system track, and the segments are rebuilt from the
// chosen words, each labelled with its language. A pure computation: its only
// outside call is the scorer.
namespace auren::LanguageMerge {

struct Parameters {
    // Length of a window; a value not greater than 0 or not finite merges
    // with 3-second windows.
    double windowSeconds = 3.0;
    // How many consecutive windows must agree before the choice switches to
    // another language; values below 1 count as 1.
    std::int64_t switchWindows = 2;

    // What the language stage merges with: 3-second windows, 2 to switch.
    static Parameters v1() { return Parameters{3.0, 2}; }

    bool operator==(const Parameters&) const = default;
};

// One language's transcript of the whole meeting.
struct Candidate {
    std::string language;                     // as the stage names it ("fr-CA")
    std::vector<TranscriptSegment> segments;  // of all tracks
    std::vector<WordSpan> echo;               // words on a microphone track judged echo of the system audio

    bool operator==(const Candidate&) const = default;
};

struct Summary {
    std::int64_t windows = 0;                           // summed over all tracks
    std::map<std::string, std::int64_t> windowsByLanguage;
    std::int64_t switches = 0;                          // language changes between a track's windows
    std::map<std::string, std::int64_t> wordsByLanguage;

    bool operator==(const Summary&) const = default;
};

struct Result {
    std::vector<TranscriptSegment> segments;
    Summary summary;

    bool operator==(const Result&) const = default;
};

// The candidates merged window by window. A window where only one candidate
// heard anything goes to it unscored; otherwise each candidate present scores
// the mean confidence of its words plus the scorer's probability of its own
// language for its own words (the scorer is asked with the whole language
// list and only non-empty text); ties go to the candidate listed first. A
// segment whose words fall to several languages becomes pieces with the ids
// "<id>/<first word>", their own times, text and word offsets; ids are made
// unique by "/<language>" and then "/2", "/3"... Never fails; no candidates
// give an empty result.
Result merge(const std::vector<Candidate>& candidates, const Parameters& parameters, const LanguageScorer& scorer);

// The same result, its windows gathered and scored in up to `parts` runs
// at once, each over a range of window indices of every track: one on the
// calling thread and the others on threads of their own, all joined before
// it goes on. Everything after the scoring (smoothing, the echo rule, ties,
// the pieces and their unique ids, the summary) is done on the calling
// thread, as `merge` does it. Each run scores with a scorer of its own, made
// by `makeScorer` on the calling thread (the first before anything else), so
// the scorers need not be safe to share, but their answers must depend on
// their arguments alone. A scorer's failure leaves once every run has ended:
// the one `merge` would meet first.
Result mergeSideBySide(const std::vector<Candidate>& candidates, const Parameters& parameters,
                       const std::function<LanguageScorer()>& makeScorer, std::size_t parts);

// With partsFor(candidates) parts.
Result mergeSideBySide(const std::vector<Candidate>& candidates, const Parameters& parameters,
                       const std::function<LanguageScorer()>& makeScorer);

// The echo spans of candidate `c`, when they are searched for while the
// merge scores.
using EchoOf = std::function<std::vector<WordSpan>(std::size_t c)>;

// The same in `parts` runs, the segments the result keeps whole moved out of
// `candidates` instead of copied: those are left empty there, the rest as
// they were. With `echo`, each candidate's echo spans are echo(c) in place
// of its `echo`, which is not read. The runs do not need
// them: echo is called for each candidate in order on the calling thread
// once every run has ended, before a scorer's failure leaves, and its own
// failure leaves at once. The windows, no longer needed once the result is
// made, are handed to `disposal` to be freed beside the caller.
Result mergeSideBySideFrom(std::vector<Candidate>& candidates, const Parameters& parameters,
                           const std::function<LanguageScorer()>& makeScorer, std::size_t parts,
                           const EchoOf& echo, BesideRelease& disposal);

// The fewest segments a run of the side-by-side merge is given, and the most
// runs.
inline constexpr std::size_t segmentsPerPart = 64;
inline constexpr std::size_t maximumParts = 12;

// How many runs a merge of `segments` segments is done in with `cores`
// cores: one below 2 * segmentsPerPart, else as many as have segmentsPerPart
// each, at most maximumParts and `cores`. Without `cores`, those this
// process may run on; the first counts the candidates' segments.
std::size_t partsFor(const std::vector<Candidate>& candidates);
std::size_t partsFor(std::size_t segments);
std::size_t partsFor(std::size_t segments, std::size_t cores) noexcept;

}  // namespace auren::LanguageMerge
