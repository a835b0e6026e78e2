#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

class WordMapping;

// Internal to carrying speaker labels across a transcript change: which words
// of the old version of one segment each word of its new version comes from.
// Both versions have the same segment id. With measured times on both sides
// the words are matched by time; otherwise by the place the segment's fix
// records give each word on its base word line (the words the segment had
// before any fix), which two versions can share only when they were fixed
// from the same base revision (`commonBase`).
//
// Word indices are effective words (WordTiming::effectiveWords). Every
// refusal is AurenError::invalidInput with a complete sentence.
namespace WordProvenance {

// One word's place on the base word line, in base-word units: an unchanged
// word occupies [k, k + 1); the words of a fix that replaced D base words
// share those D units in equal parts.
struct Origin {
    double start = 0;
    double end = 0;

    bool operator==(const Origin&) const = default;
};

struct Origins {
    std::vector<Origin> origins;  // one a word
    std::int64_t baseWords = 0;   // the length of the base word line

    bool operator==(const Origins&) const = default;
};

// The base places of the words of `segment`; the second form takes the
// number of its effective words from a caller that already has them. Refuses fixes that overlap, cover
// no word or words past the last, a heard word count above the length of the
// heard text or below one, and kinds it does not know.
Origins origins(const TranscriptSegment& segment);
Origins origins(const TranscriptSegment& segment, std::int64_t wordCount);

// For each new word the one old word that owns it: by time, the old word it
// overlaps most, else the nearest by midpoint, ties to the lower index; by
// base place likewise, where the overlap must be positive. Refuses new words
// in an old segment without any, and base places without a common base or
// over base lines of different lengths. A new segment without words has no
// owners.
std::vector<std::int64_t> owners(const TranscriptSegment& from, const TranscriptSegment& to, bool commonBase);

// For each new word every old word it overlaps (in index order), never none
// when there are old words: by time a word overlapping none takes the owner
// that `owners` picks; by base place a word overlapping none is refused.
std::vector<std::vector<std::int64_t>> ownerCoverage(const TranscriptSegment& from, const TranscriptSegment& to,
                                                     bool commonBase);

// The same, over the segments' effective words already at hand.
std::vector<std::int64_t> owners(const TranscriptSegment& from, std::span<const EffectiveWord> fromWords,
                                 const TranscriptSegment& to, std::span<const EffectiveWord> toWords,
                                 bool commonBase);
std::vector<std::vector<std::int64_t>> ownerCoverage(const TranscriptSegment& from,
                                                     std::span<const EffectiveWord> fromWords,
                                                     const TranscriptSegment& to,
                                                     std::span<const EffectiveWord> toWords, bool commonBase);

// Refuses a fixed transcript whose recorded heard word counts no longer fit
// the revision it was fixed from (`unfixed` when it is that revision, else the
// one read from the session). Passes when nothing was fixed from a revision,
// when no segment holds a correction or a term, when the base cannot be read
// or repeats a segment id, and for segments the base does not have or whose
// corrections and terms do not all record their heard word count. The base
// is read through `env`'s file steps.
void checkFixCounts(const Transcript& transcript, const std::filesystem::path& session,
                    const std::optional<Transcript>& unfixed, const SystemEnv& env);
// The same check of the new revision of `mapping`, the mapping of the change
// from `from` to `transcript`: the effective words it holds stand in for
// those of the same segments.
void checkFixCounts(const Transcript& transcript, const std::filesystem::path& session,
                    const std::optional<Transcript>& unfixed, const Transcript& from, const WordMapping& mapping,
                    const SystemEnv& env);

}  // namespace WordProvenance

}  // namespace auren
